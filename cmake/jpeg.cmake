# libjpeg-turbo, the JPEG decoder of PIXEL=JPEG: Debian's libjpeg62-turbo,
# natively and for the ARM cross builds (multiarch, libjpeg62-turbo-dev:arm64
# and :armhf, so the package depends on Debian's library instead of
# carrying a copy); for Windows, built from Debian's source package
# (jpeg_from_source.cmake). Either way the target is jpeg::jpeg.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/jpeg_from_source.cmake)
else()
  find_package(JPEG REQUIRED)
  add_library(jpeg::jpeg INTERFACE IMPORTED GLOBAL)
  target_link_libraries(jpeg::jpeg INTERFACE JPEG::JPEG)
endif()
