# libjpeg-turbo, the JPEG decoder of PIXEL=JPEG: Debian's libjpeg62-turbo
# natively; for the cross builds (Windows, arm64, armhf), built from
# Debian's source package (jpeg_from_source.cmake). Either way the target
# is jpeg::jpeg.
if(CMAKE_CROSSCOMPILING)
  include(${CMAKE_CURRENT_LIST_DIR}/jpeg_from_source.cmake)
else()
  find_package(JPEG REQUIRED)
  add_library(jpeg::jpeg INTERFACE IMPORTED GLOBAL)
  target_link_libraries(jpeg::jpeg INTERFACE JPEG::JPEG)
endif()
