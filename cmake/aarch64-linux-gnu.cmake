# Cross build for 64-bit ARM Linux (Raspberry Pi OS 64-bit, Debian arm64):
# Debian's aarch64 cross compiler, the arm64 libraries installed beside the
# native ones (multiarch: dpkg --add-architecture arm64), and qemu-user to run
# what was built.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Tests and tools run through qemu: it loads the arm64 libc and libraries
# from their multiarch folders.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64-static)

# pkg-config sees only the arm64 .pc files; CMake finds packages and
# libraries in the multiarch folders and programs on the host.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
