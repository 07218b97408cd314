# Runs at install time, when the prefix is known: cpack installs with /usr,
# `cmake --install --prefix DIR` with DIR. The capture service's unit names
# the program and its settings' files by their installed paths; under /usr
# the settings live in /etc, as Debian keeps them, elsewhere in PREFIX/etc.
set(prefix "${CMAKE_INSTALL_PREFIX}")
if(prefix STREQUAL "/usr")
  set(SYSCONFDIR /etc)
else()
  set(SYSCONFDIR "${prefix}/etc")
endif()
set(BINDIR "${prefix}/bin")
configure_file("${SERIALDOTS_PACKAGING_DIR}/systemd/serialdots@.service.in"
  "${SERIALDOTS_BINARY_DIR}/serialdots@.service" @ONLY)
file(INSTALL "${SERIALDOTS_BINARY_DIR}/serialdots@.service" DESTINATION "${prefix}/lib/systemd/system")
file(INSTALL "${SERIALDOTS_PACKAGING_DIR}/systemd/serialdots.sysusers" DESTINATION "${prefix}/lib/sysusers.d"
  RENAME serialdots.conf)
file(INSTALL "${SERIALDOTS_PACKAGING_DIR}/systemd/serialdots.default" DESTINATION "${SYSCONFDIR}/default"
  RENAME serialdots)
