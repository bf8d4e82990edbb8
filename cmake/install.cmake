# Installing and packaging: `make install PREFIX=...` lays out the door, the
# caller's trial program, the manual pages, the documents and a complete
# example gate under one prefix; `make package` turns the same layout into a
# Debian package. Both build the optimised tree build-release (see the
# Makefile), never the Debug tree the tests use. Everything installed is
# read-only data or a program, so the package has no configuration files of
# its own and removes without a trace; its one piece of state, the machine's
# directory of the records of one-time codes (/var/lib/tolvane, sticky and
# writable by all), is made by its postinst and goes with a purge.

include(GNUInstallDirs)
# Installing and packaging build only what they ship (the Makefile names
# it), not every test as well.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The caller's end of a trial run; it finds the door beside itself, so it is
# always built together with it.
add_executable(tolvane-call src/programs/tolvane_call.cc src/console/cp437.cc
                            src/console/posix/locale_posix.cc)
target_include_directories(tolvane-call PRIVATE src)
target_link_libraries(tolvane-call PRIVATE util)
add_dependencies(tolvane-call tolvane)

if(TARGET e2e_tests)
  target_compile_definitions(e2e_tests PRIVATE
    TOLVANE_CALL_BINARY="$<TARGET_FILE:tolvane-call>"
    TOLVANE_PASSWD_BINARY="$<TARGET_FILE:tolvane-passwd>"
    TOLVANE_BUILD_DIR="${CMAKE_BINARY_DIR}"
    TOLVANE_CMAKE_COMMAND="${CMAKE_COMMAND}")
  add_dependencies(e2e_tests tolvane-call tolvane-passwd)
endif()

# The changelog's newest entry names the version being built, so a new
# version cannot go out without saying what changed. (CMake looks again
# whenever it changes.)
set(TOLVANE_CHANGELOG ${CMAKE_SOURCE_DIR}/packaging/changelog)
file(STRINGS ${TOLVANE_CHANGELOG} TOLVANE_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT TOLVANE_CHANGELOG_TOP MATCHES "^tolvane \\(${TOLVANE_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with \"${TOLVANE_CHANGELOG_TOP}\", "
                      "not with an entry for version ${TOLVANE_VERSION}")
endif()

# The package's version. A tree whose commit is the release's own tag
# (v1.00SF), with nothing changed, makes the release, 1.00SF. Any other git
# tree makes a build of its own, 1.00SF+git<date>.<time>.<commit> (the time
# the build was configured, in UTC, or SOURCE_DATE_EPOCH's; ".dirty" after
# the commit for a tree with changes not committed), so that each build
# sorts after the one before and `apt-get install ./tolvane_*.deb` replaces
# an installed one. Such a build's changelog opens with an entry of its
# own. A tree without git (a source tarball) makes the release's version.
set(TOLVANE_PACKAGE_VERSION "${TOLVANE_VERSION}")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${CMAKE_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=7 HEAD
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE TOLVANE_COMMIT
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE TOLVANE_NO_COMMIT ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} describe --exact-match --tags --match
                          "v${TOLVANE_VERSION}" HEAD
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} RESULT_VARIABLE TOLVANE_UNTAGGED
                  OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} status --porcelain --untracked-files=no
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE TOLVANE_CHANGES
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(TOLVANE_NO_COMMIT EQUAL 0 AND (NOT TOLVANE_UNTAGGED EQUAL 0 OR NOT TOLVANE_CHANGES STREQUAL ""))
    string(TIMESTAMP TOLVANE_BUILD_TIME "%Y%m%d.%H%M%S" UTC)
    string(TIMESTAMP TOLVANE_BUILD_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
    set(TOLVANE_SNAPSHOT "${TOLVANE_COMMIT}")
    set(TOLVANE_SNAPSHOT_WORDS "commit ${TOLVANE_COMMIT}")
    if(NOT TOLVANE_CHANGES STREQUAL "")
      string(APPEND TOLVANE_SNAPSHOT ".dirty")
      string(APPEND TOLVANE_SNAPSHOT_WORDS " with changes not committed")
    endif()
    set(TOLVANE_PACKAGE_VERSION "${TOLVANE_VERSION}+git${TOLVANE_BUILD_TIME}.${TOLVANE_SNAPSHOT}")
  endif()
endif()
file(READ ${TOLVANE_CHANGELOG} TOLVANE_CHANGELOG_TEXT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TOLVANE_CHANGELOG})
if(NOT TOLVANE_PACKAGE_VERSION STREQUAL TOLVANE_VERSION)
  string(CONCAT TOLVANE_CHANGELOG_TEXT
    "tolvane (${TOLVANE_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
    "  * A build of ${TOLVANE_VERSION} from an unreleased tree, ${TOLVANE_SNAPSHOT_WORDS}.\n\n"
    " -- TOLVANE maintainers <maintainers@tolvane.example>  ${TOLVANE_BUILD_DATE}\n\n"
    "${TOLVANE_CHANGELOG_TEXT}")
endif()
file(WRITE ${CMAKE_BINARY_DIR}/packaging/changelog.new "${TOLVANE_CHANGELOG_TEXT}")
# Written again only when it changed, so that its compressed copy is made
# anew only then.
configure_file(${CMAKE_BINARY_DIR}/packaging/changelog.new ${CMAKE_BINARY_DIR}/packaging/changelog
               COPYONLY)

# The manual pages take the version. They and the changelog are installed
# compressed as Debian wants them: gzip -9, without name or time stamp, so
# that the same sources give the same bytes (-k keeps the uncompressed copy
# in the tree, -f replaces an older .gz).
foreach(page tolvane.1 tolvane-call.1 tolvane-passwd.1 tolvane.cfg.5 tolvane-keys.5)
  configure_file(man/${page} ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
endforeach()
find_program(TOLVANE_GZIP gzip REQUIRED)
set(TOLVANE_GZIPPED "")
foreach(doc man/tolvane.1 man/tolvane-call.1 man/tolvane-passwd.1 man/tolvane.cfg.5 man/tolvane-keys.5
            packaging/changelog)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/${doc}.gz
    COMMAND ${TOLVANE_GZIP} -9nkf ${CMAKE_BINARY_DIR}/${doc}
    DEPENDS ${CMAKE_BINARY_DIR}/${doc}
    VERBATIM)
  list(APPEND TOLVANE_GZIPPED ${CMAKE_BINARY_DIR}/${doc}.gz)
endforeach()
add_custom_target(tolvane-docs ALL DEPENDS ${TOLVANE_GZIPPED})

install(TARGETS tolvane tolvane-call tolvane-passwd RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/man/tolvane.1.gz ${CMAKE_BINARY_DIR}/man/tolvane-call.1.gz
              ${CMAKE_BINARY_DIR}/man/tolvane-passwd.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/man/tolvane.cfg.5.gz ${CMAKE_BINARY_DIR}/man/tolvane-keys.5.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
install(FILES README.md docs/sysop-guide.md packaging/copyright
              ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The example gate as a whole: both configurations, the door information
# files of a local and a remote node, and the three screen sets; with the
# other documents, where Debian keeps a package's examples. The door
# scripts of examples/hosts/, one for each host and mode, go as documents
# too (not executable there): a sysop copies the one for the host and
# edits its settings.
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_PACKAGE_NAME "tolvane")
set(CPACK_PACKAGE_VERSION "${TOLVANE_PACKAGE_VERSION}")
set(CPACK_PACKAGE_VENDOR "TOLVANE")
set(CPACK_PACKAGE_CONTACT "TOLVANE maintainers <maintainers@tolvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "password gate for BBS doors")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "A bulletin-board system runs TOLVANE as a door just before the door or\n"
  "area it protects. It reads its twelve-line configuration file and the\n"
  "door information file SFDOORS.DAT, shows the caller a prompt screen, and\n"
  "reads a masked password from the caller's line or the local keyboard.\n"
  "The right password lets the caller through; wrong ones, or none within\n"
  "two minutes, drop the line. It serves modems on serial ports and telnet\n"
  "nodes that hand a door a pty, a socket or standard input and output.\n"
  "tolvane-call tries a gate as a caller from a terminal; tolvane-passwd\n"
  "makes an Argon2id hash to keep in the configuration instead of the\n"
  "password. A keys file can give users a second factor: the one-time code\n"
  "of an authenticator app (RFC 6238), which tolvane-passwd sets up.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION "comm")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/postinst
                                       ${CMAKE_SOURCE_DIR}/packaging/postrm)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB")
# The dependencies are read off the programs by dpkg-shlibdeps (dpkg-dev),
# so they name the libraries of whichever Debian release builds the package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libgcrypt is opened at run time, which dpkg-shlibdeps cannot see: its
# package is named here, from the soname (libgcrypt.so.20 is in
# libgcrypt20), at the version whose Argon2 the hash needs.
string(REGEX REPLACE "^lib(.*)\\.so\\.([0-9]+)$" "lib\\1\\2" TOLVANE_GCRYPT_PACKAGE ${GCRYPT_SONAME})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${TOLVANE_GCRYPT_PACKAGE} (>= 1.10.0)")

include(CPack)
