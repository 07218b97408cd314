# libjpeg-turbo for the Windows cross build (mingw-w64): Debian's source
# package (apt-get source, the version of the installed
# libjpeg62-turbo-dev), unpacked with Debian's patches and
# cross-built with the same toolchain as a static library, inside the build
# folder (its install prefix there too, never installed: a Windows build
# would otherwise name c:/). Only libjpeg itself: no TurboJPEG API, no tools, and the portable
# C code without SIMD (no assembler needed; the accurate integer IDCT the
# decoder asks for gives the same pixels either way).
include(ExternalProject)
set(jpeg_root ${CMAKE_BINARY_DIR}/libjpeg-turbo)
ExternalProject_Add(jpeg_cross
  PREFIX ${jpeg_root}
  SOURCE_DIR ${jpeg_root}/source
  BINARY_DIR ${jpeg_root}/build
  DOWNLOAD_COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/jpeg_source.sh ${jpeg_root}/source
  UPDATE_COMMAND ""
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=${jpeg_root}/install
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target jpeg-static
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${jpeg_root}/build/libjpeg.a
  LOG_DOWNLOAD ON LOG_CONFIGURE ON LOG_BUILD ON LOG_OUTPUT_ON_FAILURE ON)
# The headers: jpeglib.h in the source, jconfig.h made by its configure
# step; both folders must exist when CMake checks the imported target.
file(MAKE_DIRECTORY ${jpeg_root}/source ${jpeg_root}/build)
add_library(jpeg::jpeg STATIC IMPORTED GLOBAL)
set_target_properties(jpeg::jpeg PROPERTIES IMPORTED_LOCATION ${jpeg_root}/build/libjpeg.a
  INTERFACE_INCLUDE_DIRECTORIES "${jpeg_root}/source;${jpeg_root}/build")
add_dependencies(jpeg::jpeg jpeg_cross)
