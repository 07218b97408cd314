# Installation and packages: `cmake --install` puts the programs (and on
# Linux the helpers and the manual page) in place; CPack makes a .deb for
# Linux and a .zip holding serialdots.exe for Windows.
include(GNUInstallDirs)

if(WIN32)
  install(TARGETS serialdots RUNTIME DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  install(TARGETS serialdots serialdots-send serialdots-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Debian keeps manual pages compressed.
  set(man_page ${CMAKE_BINARY_DIR}/serialdots.1.gz)
  add_custom_command(OUTPUT ${man_page}
    COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/docs/serialdots.1 > ${man_page}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/serialdots.1
    VERBATIM)
  add_custom_target(man_page ALL DEPENDS ${man_page})
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # The library dependencies (SDL2, libstb) as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
endif()

set(CPACK_PACKAGE_NAME serialdots)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "serialdots opens a serial port, waits until a burst of bytes has arrived and draws every bit of it as a dot, so that bit-image data (printer bit images, display page memory) can be seen as the picture it encodes. serialdots-send sends test pictures; serialdots-render draws a burst to PNG.")
set(CPACK_PACKAGE_CONTACT "serialdots maintainers <maintainers@serialdots.invalid>")
set(CPACK_PACKAGE_VENDOR "serialdots")
set(CPACK_STRIP_FILES ON)
include(CPack)
