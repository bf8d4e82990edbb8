# What the Windows build adds to CMakeLists.txt, which includes it when the
# target is WIN32 after defining the door, its Win32 platform and
# tolvane-passwd: GoogleTest built from its sources, for the in-process
# tests on the scripted platform and the tests of the Win32 pieces (which
# CMakeLists.txt then defines as it does on POSIX, and tests/windows/run.sh
# runs under Wine), and a zip of what a sysop installs.

# GoogleTest from the sources Debian ships (package googletest); nothing is
# fetched. The door's warning flags are not the library's business.
set(TOLVANE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the Windows tests")
if(NOT EXISTS ${TOLVANE_GTEST_SOURCE}/CMakeLists.txt)
  message(WARNING "No GoogleTest sources in ${TOLVANE_GTEST_SOURCE} (Debian package googletest): "
                  "building the door without its Windows tests")
  set(TOLVANE_TESTS OFF)
else()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TOLVANE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set_property(TARGET gtest gtest_main PROPERTY COMPILE_OPTIONS "")
  set(TOLVANE_TESTS ON)
endif()

# What a sysop unpacks on the BBS machine: `make zip` builds it from an
# optimised tree, build-win-release/tolvane-<version>-win64.zip. The program
# in it goes without its debugging information. Since the programs carry
# libgcrypt, libgpg-error and the MinGW-w64 runtime (winpthreads with it),
# the zip carries their licences and notices beside TOLVANE's LICENSE, and
# THIRD-PARTY.txt names their sources (cmake/zip_notices.cmake). The
# runtime's archives are the ones the compiler links.
set(TOLVANE_ZIP_DIR ${CMAKE_BINARY_DIR}/zip/tolvane)
set(TOLVANE_ZIP ${CMAKE_BINARY_DIR}/tolvane-${TOLVANE_VERSION}-win64.zip)
# The example gate; the door scripts of examples/hosts/ are POSIX shell
# for hosts on Linux, and stay out.
file(GLOB TOLVANE_EXAMPLES LIST_DIRECTORIES false CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*)
foreach(runtime mingwex winpthread)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${runtime}.a
                  OUTPUT_VARIABLE TOLVANE_${runtime}_ARCHIVE OUTPUT_STRIP_TRAILING_WHITESPACE)
endforeach()
set(TOLVANE_ZIP_LIBRARIES
    "libgcrypt.txt|${GCRYPT_ARCHIVE}" "libgpg-error.txt|${GPG_ERROR_ARCHIVE}"
    "mingw-w64.txt|${TOLVANE_mingwex_ARCHIVE}" "mingw-w64.txt|${TOLVANE_winpthread_ARCHIVE}")
set(TOLVANE_ZIP_NOTICES ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/packaging/THIRD-PARTY.txt.in
                        ${CMAKE_SOURCE_DIR}/cmake/zip_notices.cmake)
add_custom_command(
  OUTPUT ${TOLVANE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${TOLVANE_ZIP_DIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TOLVANE_ZIP_DIR}/examples
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tolvane> $<TARGET_FILE:tolvane-passwd>
          ${CMAKE_SOURCE_DIR}/README.md ${TOLVANE_ZIP_DIR}
  COMMAND ${CMAKE_STRIP} ${TOLVANE_ZIP_DIR}/$<TARGET_FILE_NAME:tolvane>
          ${TOLVANE_ZIP_DIR}/$<TARGET_FILE_NAME:tolvane-passwd>
  COMMAND ${CMAKE_COMMAND} -E copy ${TOLVANE_EXAMPLES} ${TOLVANE_ZIP_DIR}/examples
  COMMAND ${CMAKE_COMMAND} -DZIP_DIR=${TOLVANE_ZIP_DIR} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
          -DTOLVANE_VERSION=${TOLVANE_VERSION} "-DLIBRARIES=${TOLVANE_ZIP_LIBRARIES}"
          -P ${CMAKE_SOURCE_DIR}/cmake/zip_notices.cmake
  COMMAND ${CMAKE_COMMAND} -E rm -f ${TOLVANE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/zip ${CMAKE_COMMAND} -E tar cf
          ${TOLVANE_ZIP} --format=zip tolvane
  DEPENDS tolvane tolvane-passwd ${TOLVANE_EXAMPLES} ${CMAKE_SOURCE_DIR}/README.md
          ${TOLVANE_ZIP_NOTICES}
  COMMENT "Packing ${TOLVANE_ZIP}"
  VERBATIM)
add_custom_target(zip DEPENDS ${TOLVANE_ZIP})
