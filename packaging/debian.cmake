# The Debian package: `cpack -G DEB` in a release build gives velk_VERSION_ARCH.deb
# with everything `cmake --install` installs, the copyright file and a
# changelog, and dependencies found by dpkg-shlibdeps. scripts/package
# builds and checks it.
set(VELK_PACKAGE_DOC ${CMAKE_BINARY_DIR}/package-doc)
file(MAKE_DIRECTORY ${VELK_PACKAGE_DOC})
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${VELK_PACKAGE_DOC}/changelog @ONLY)
# Debian keeps manual pages and changelogs compressed, without time stamps.
add_custom_command(OUTPUT ${VELK_PACKAGE_DOC}/changelog.gz
  COMMAND gzip -9nf -k ${VELK_PACKAGE_DOC}/changelog
  DEPENDS ${VELK_PACKAGE_DOC}/changelog)
add_custom_command(OUTPUT ${VELK_PACKAGE_DOC}/velk.1.gz
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/docs/velk.1 > ${VELK_PACKAGE_DOC}/velk.1.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/velk.1)
add_custom_target(velk_package_doc ALL DEPENDS ${VELK_PACKAGE_DOC}/changelog.gz ${VELK_PACKAGE_DOC}/velk.1.gz)
install(FILES ${VELK_PACKAGE_DOC}/velk.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${VELK_PACKAGE_DOC}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME velk)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(VELK_MAINTAINER "velk developers <velk-devel@velk-lisp.org>" CACHE STRING "The package's maintainer")
set(CPACK_PACKAGE_CONTACT "${VELK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small interactive Lisp interpreter with graphic windows")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "velk runs a small Lisp dialect with dynamic binding, property lists,
catch and throw, classes and instances that receive messages, files and
graphic windows with the mouse. It runs in a terminal or in its own text
window, and draws headless with --save-graphics.

The package holds the program, its Qt 6 graphics module, the manual page,
the language reference and example programs.")
set(CPACK_DEBIAN_PACKAGE_SECTION interpreters)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The line editor is loaded when it is first needed, so dpkg-shlibdeps
# cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libedit2")
# The text window's and gr_symbol's faces; without them Qt falls back to
# whatever the system has, and columns may drift.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, fonts-ipafont-gothic, fonts-ipafont-mincho")
# The module's undefined symbols are the program's own exports.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
