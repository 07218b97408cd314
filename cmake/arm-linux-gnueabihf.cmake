# Cross build for 32-bit ARM Linux (Raspberry Pi OS 32-bit, Debian armhf):
# Debian's armhf cross compiler, the armhf libraries installed beside the
# native ones (multiarch: dpkg --add-architecture armhf), and qemu-user to run
# what was built.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

# Tests and tools run through qemu: it loads the armhf libc and libraries
# from their multiarch folders.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-arm-static)

# pkg-config sees only the armhf .pc files; CMake finds packages and
# libraries in the multiarch folders and programs on the host.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# GCC notes that passing some structures changed in GCC 7.1; everything here
# is built by the one compiler, so the note says nothing about this build.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
