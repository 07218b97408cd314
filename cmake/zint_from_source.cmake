# zint for the cross builds (Windows with mingw-w64, Linux arm64): Debian's
# source package (apt-get source, the version of the installed libzint),
# unpacked with Debian's patches and cross-built with the same toolchain as a
# static library, inside the build folder. Only the encoder is built: no
# PNG, no Qt, no frontend. (Debian's libzint-dev is not multiarch: its
# arm64 package would replace the native one.)
include(ExternalProject)
set(zint_root ${CMAKE_BINARY_DIR}/zint)
ExternalProject_Add(zint_cross
  PREFIX ${zint_root}
  SOURCE_DIR ${zint_root}/source
  BINARY_DIR ${zint_root}/build
  DOWNLOAD_COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/zint_source.sh ${zint_root}/source
  UPDATE_COMMAND ""
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
    -DZINT_STATIC=ON -DZINT_USE_PNG=OFF -DZINT_USE_QT=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target zint-static
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${zint_root}/build/backend/libzint-static.a
  LOG_DOWNLOAD ON LOG_CONFIGURE ON LOG_BUILD ON LOG_OUTPUT_ON_FAILURE ON)
# The header is in the source before the library is built: the include
# folder must exist when CMake checks the imported target.
file(MAKE_DIRECTORY ${zint_root}/source/backend)
add_library(zint::zint STATIC IMPORTED GLOBAL)
set_target_properties(zint::zint PROPERTIES IMPORTED_LOCATION ${zint_root}/build/backend/libzint-static.a
  INTERFACE_INCLUDE_DIRECTORIES ${zint_root}/source/backend)
add_dependencies(zint::zint zint_cross)
