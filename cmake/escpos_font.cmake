# The printer's fonts and code pages, made at build time by a host-side
# script (cmake/escpos_font.py) from Debian's xfonts-terminus and unifont
# into a header in the build tree; every build compiles it in.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ESCPOS_FONT_FILES
  /usr/share/fonts/X11/misc/ter-u24n_unicode.pcf.gz
  /usr/share/fonts/X11/misc/ter-u16n_unicode.pcf.gz
  /usr/share/unifont/unifont.hex)
foreach(font_file IN LISTS ESCPOS_FONT_FILES)
  if(NOT EXISTS ${font_file})
    message(FATAL_ERROR "${font_file} is missing: install Debian's xfonts-terminus and unifont")
  endif()
endforeach()
set(ESCPOS_FONT_DIR ${CMAKE_BINARY_DIR}/generated)
add_custom_command(OUTPUT ${ESCPOS_FONT_DIR}/escpos_font_data.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ESCPOS_FONT_DIR}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/escpos_font.py ${ESCPOS_FONT_FILES}
    ${ESCPOS_FONT_DIR}/escpos_font_data.h
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/escpos_font.py ${ESCPOS_FONT_FILES}
  VERBATIM)
add_custom_target(escpos_font_data DEPENDS ${ESCPOS_FONT_DIR}/escpos_font_data.h)
