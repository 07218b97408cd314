# Installation and packages: `cmake --install` puts the programs, their
# manual pages, the capture service and the notices in place; CPack makes a
# .deb for Linux (native or cross built) and a .zip for Windows.
include(GNUInstallDirs)
set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)

if(WIN32)
  install(TARGETS serialdots RUNTIME DESTINATION .)
  # The exe with the README, the licence and the notices as text files with
  # CR LF line ends, for Notepad.
  foreach(text IN ITEMS README.md LICENSE NOTICES)
    file(READ ${PROJECT_SOURCE_DIR}/${text} content)
    string(REPLACE "\n" "\r\n" content "${content}")
    string(REGEX REPLACE "\\.md$" "" name ${text})
    file(WRITE ${CMAKE_BINARY_DIR}/zip/${name}.txt "${content}")
    install(FILES ${CMAKE_BINARY_DIR}/zip/${name}.txt DESTINATION .)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${text})
  endforeach()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  install(TARGETS serialdots serialdots-send serialdots-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # The manual pages, their word and flag lists filled from the tables that
  # --help prints (tools/man/man_page.cpp), gzip'd as Debian keeps them.
  set(man_pages)
  foreach(page IN ITEMS serialdots serialdots-send serialdots-render)
    set(template ${PROJECT_SOURCE_DIR}/docs/${page}.1.in)
    set(page_file ${CMAKE_BINARY_DIR}/man/${page}.1)
    add_custom_command(OUTPUT ${page_file}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND serialdots-man-page ${template} ${page_file}
      COMMAND gzip -9 -n -f -k ${page_file}
      DEPENDS ${template} serialdots-man-page
      VERBATIM)
    list(APPEND man_pages ${page_file}.gz)
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # Debian's documents of a package: the copyright in its machine-readable
  # form, the changelog (gzip -9n, named as a native package's), and the
  # libraries' licences.
  set(changelog ${CMAKE_BINARY_DIR}/changelog.gz)
  add_custom_command(OUTPUT ${changelog}
    COMMAND gzip -9 -n -c ${packaging_dir}/debian/changelog > ${changelog}
    DEPENDS ${packaging_dir}/debian/changelog
    VERBATIM)
  add_custom_target(changelog ALL DEPENDS ${changelog})
  install(FILES ${packaging_dir}/debian/copyright ${changelog} ${PROJECT_SOURCE_DIR}/NOTICES
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # The capture service, placed by its installed paths (cmake/install_capture_service.cmake).
  install(CODE "set(SERIALDOTS_PACKAGING_DIR \"${packaging_dir}\")
    set(SERIALDOTS_BINARY_DIR \"${CMAKE_BINARY_DIR}\")")
  install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/install_capture_service.cmake)

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # A cross build packages for its target: Debian's name of the target's
  # architecture (arm64, armhf) from its multiarch triplet.
  if(CMAKE_CROSSCOMPILING)
    execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
      OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  # The library dependencies (SDL2, libstb) as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${packaging_dir}/debian/postinst ${packaging_dir}/debian/conffiles)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

set(CPACK_PACKAGE_NAME serialdots)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Debian shows the lines as they are: each under 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "serialdots opens a serial port, waits until a burst of bytes has arrived"
  "and draws every bit of it as a dot, so that bit-image data (printer bit"
  "images, display page memory, receipt printer streams) can be seen as the"
  "picture it encodes. Any device's geometry can be described, frame buffers"
  "can be watched live, and every burst can be saved as PNG and raw bytes,"
  "with a window or headless."
  ""
  "serialdots-send sends test pictures to a port or a pseudo-terminal;"
  "serialdots-render draws a captured burst as PNG, for golden-image tests."
  "serialdots@.service captures one port per instance on a test rig.")
set(CPACK_PACKAGE_CONTACT "serialdots maintainers <maintainers@serialdots.invalid>")
set(CPACK_PACKAGE_VENDOR "serialdots")
set(CPACK_STRIP_FILES ON)
include(CPack)
