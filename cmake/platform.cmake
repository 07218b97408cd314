# What each platform builds against.
if(WIN32)
  # One static executable that imports only system DLLs.
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  add_link_options(-static -static-libgcc -static-libstdc++)
  set(SERIALDOTS_PLATFORM_LIBS user32 gdi32 kernel32)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
  find_package(Threads REQUIRED)
  set(SERIALDOTS_PLATFORM_LIBS PkgConfig::SDL2 Threads::Threads)
endif()

# Debian's stb headers (libstb-dev). Their folder holds nothing but stb, so the
# cross builds take it as it is: the PNG writer is compiled in from the header.
find_path(STB_INCLUDE_DIR stb_image_write.h PATHS /usr/include/stb NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
