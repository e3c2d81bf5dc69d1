# What `cmake --install` puts where, and the Debian package that cpack makes
# of it.
include(GNUInstallDirs)

# Every file gets its mode from here, never from the umask of whoever
# builds: under umask 077 the documentation would be root's alone, and the
# package would differ from one builder to the next. The package's
# directories get theirs in directory_modes.cmake.
set(KTRL_PROGRAM_MODE OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(KTRL_FILE_MODE OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

install(TARGETS ktrlcnfg RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} PERMISSIONS ${KTRL_PROGRAM_MODE})

# Debian wants man pages compressed, reproducibly (no name, no time stamp).
set(KTRL_MAN_PAGE ${CMAKE_BINARY_DIR}/ktrlcnfg.1.gz)
add_custom_command(OUTPUT ${KTRL_MAN_PAGE}
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/doc/ktrlcnfg.1 > ${KTRL_MAN_PAGE}
  DEPENDS ${PROJECT_SOURCE_DIR}/doc/ktrlcnfg.1
  VERBATIM)
add_custom_target(man_page ALL DEPENDS ${KTRL_MAN_PAGE})
install(FILES ${KTRL_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 PERMISSIONS ${KTRL_FILE_MODE})

set(KTRL_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${KTRL_CHANGELOG}
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${KTRL_CHANGELOG}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${KTRL_CHANGELOG})
# The README goes with its pictures, in screens/ beside it (doc/screens/
# would repeat the folder's name, which Debian frowns on), its links
# changed to match.
file(READ ${PROJECT_SOURCE_DIR}/README.md KTRL_README)
string(REPLACE "](doc/screens/" "](screens/" KTRL_README "${KTRL_README}")
file(WRITE ${CMAKE_BINARY_DIR}/README.md "${KTRL_README}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${KTRL_CHANGELOG} ${CMAKE_BINARY_DIR}/README.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} PERMISSIONS ${KTRL_FILE_MODE})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/doc/screens DESTINATION ${CMAKE_INSTALL_DOCDIR}
  FILE_PERMISSIONS ${KTRL_FILE_MODE} DIRECTORY_PERMISSIONS ${KTRL_PROGRAM_MODE})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ktrlcnfg PERMISSIONS ${KTRL_FILE_MODE})

# The package's time stamps: SOURCE_DATE_EPOCH, else the last commit's date
# in a checkout, else (a source tarball has no history) the date of the
# changelog's newest entry. Never 0: a package dated 1970 is refused.
include(packaging/source_date.cmake)
ktrl_source_date_epoch(KTRL_SOURCE_DATE_EPOCH)
configure_file(packaging/cpack_project_config.cmake.in ${CMAKE_BINARY_DIR}/cpack_project_config.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack_project_config.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ktrlcnfg)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "ktrlcnfg maintainers <ktrlcnfg@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration utility of the KaTrel BBS statistics scanner")
set(CPACK_PACKAGE_DESCRIPTION "ktrlcnfg writes the scanner's settings file KATREL.CFG from eight answers,
or resets its statistics files KATREL.DAT and KATREL.BAK, on any
xterm-compatible terminal or the Linux console, as it looked on a PC
colour text console.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opened at run time, so not among the libraries the dependencies are
# computed from.
string(REGEX REPLACE "^(lib.*)\\.so\\.([0-9]+)$" "\\1\\2" KTRL_TINFO_PACKAGE ${KTRL_TINFO_SONAME})
set(CPACK_DEBIAN_PACKAGE_DEPENDS ${KTRL_TINFO_PACKAGE})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/directory_modes.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/member_modes.cmake)
include(CPack)
