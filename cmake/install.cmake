# Installing and packaging: `make install PREFIX=...` lays out the door, the
# caller's trial program, the manual pages and a complete example gate under
# one prefix; `make package` turns the same layout into a Debian package.
# Everything installed is read-only data or a program, so the package has
# no configuration files of its own and removes without a trace.

include(GNUInstallDirs)

set(TOLVANE_VERSION "1.00SF")

# The caller's end of a trial run; it finds the door beside itself, so it is
# always built together with it.
add_executable(tolvane-call tools/tolvane_call.cc src/platform/cp437.cc)
target_include_directories(tolvane-call PRIVATE src)
target_link_libraries(tolvane-call PRIVATE util)
add_dependencies(tolvane-call tolvane)

# The sysop's maker of hashed passwords for configuration line 4.
add_executable(tolvane-passwd tools/tolvane_passwd.cc tools/quiet_input_posix.cc
                              src/files/password_hash.cc)
target_include_directories(tolvane-passwd PRIVATE src)
target_link_libraries(tolvane-passwd PRIVATE ${GCRYPT_LIB})

if(TARGET e2e_tests)
  target_compile_definitions(e2e_tests PRIVATE
    TOLVANE_CALL_BINARY="$<TARGET_FILE:tolvane-call>"
    TOLVANE_PASSWD_BINARY="$<TARGET_FILE:tolvane-passwd>"
    TOLVANE_BUILD_DIR="${CMAKE_BINARY_DIR}"
    TOLVANE_CMAKE_COMMAND="${CMAKE_COMMAND}")
  add_dependencies(e2e_tests tolvane-call tolvane-passwd)
endif()

install(TARGETS tolvane tolvane-call tolvane-passwd RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES man/tolvane.1 man/tolvane-call.1 man/tolvane-passwd.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES man/tolvane.cfg.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
# The example gate as a whole: both configurations, the door information
# files of a local and a remote node, and the three screen sets.
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tolvane/examples)
install(FILES README.md docs/sysop-guide.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME "tolvane")
set(CPACK_PACKAGE_VERSION "${TOLVANE_VERSION}")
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
  "password.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION "comm")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB")

# The dependencies are read off the programs where Debian's tools are at
# hand; elsewhere they are the libraries the programs are known to link.
find_program(TOLVANE_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(TOLVANE_FILE_PROGRAM file)
if(TOLVANE_DPKG_SHLIBDEPS AND TOLVANE_FILE_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, libgcrypt20 (>= 1.10)")
  if(TELNET_LIB)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libtelnet2")
  endif()
endif()

include(CPack)
