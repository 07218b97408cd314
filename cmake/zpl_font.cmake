# The label printer's scalable font (^A0), made into a header at build time
# (cmake/zpl_font.py) from Debian's fonts-dejavu-extra; every build
# compiles it in, so the Windows build needs no font file at run time.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ZPL_FONT_FILE /usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf)
if(NOT EXISTS ${ZPL_FONT_FILE})
  message(FATAL_ERROR "${ZPL_FONT_FILE} is missing: install Debian's fonts-dejavu-extra")
endif()
set(ZPL_FONT_DIR ${CMAKE_BINARY_DIR}/generated)
add_custom_command(OUTPUT ${ZPL_FONT_DIR}/zpl_font_data.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZPL_FONT_DIR}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/zpl_font.py ${ZPL_FONT_FILE} ${ZPL_FONT_DIR}/zpl_font_data.h
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/zpl_font.py ${ZPL_FONT_FILE}
  VERBATIM)
add_custom_target(zpl_font_data DEPENDS ${ZPL_FONT_DIR}/zpl_font_data.h)
