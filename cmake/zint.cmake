# zint, the barcode library the printer page encodes its symbols with:
# Debian's libzint (libzint-dev, zint 2.11) natively; for the cross builds
# (Windows, arm64), built from Debian's source package
# (zint_from_source.cmake). Either way the target is zint::zint.
if(CMAKE_CROSSCOMPILING)
  include(${CMAKE_CURRENT_LIST_DIR}/zint_from_source.cmake)
else()
  find_path(ZINT_INCLUDE_DIR zint.h REQUIRED)
  find_library(ZINT_LIBRARY zint REQUIRED)
  add_library(zint::zint UNKNOWN IMPORTED)
  set_target_properties(zint::zint PROPERTIES IMPORTED_LOCATION ${ZINT_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${ZINT_INCLUDE_DIR})
endif()
