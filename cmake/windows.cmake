# The Windows build, included from CMakeLists.txt when the target is WIN32:
# the door on the Win32 platform (src/platform/win32/), the in-process
# tests on the scripted platform, the tests of the Win32 pieces, and a zip of
# what a sysop installs. The tests are run under Wine by tests/windows/run.sh
# (test discovery would have to run the executables while building).

# Windows 7 is the oldest system the door asks for (CancelIoEx,
# CancelSynchronousIo); the console's ANSI rendering needs Windows 10.
file(GLOB WIN32_SOURCES CONFIGURE_DEPENDS src/platform/win32/*.cc)
list(FILTER WIN32_SOURCES EXCLUDE REGEX "_test\\.cc$")

add_library(tolvane_core OBJECT ${CORE_SOURCES})
target_include_directories(tolvane_core PUBLIC src)
target_compile_definitions(tolvane_core PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
# Argon2id for hashed passwords: libgcrypt and the error library it calls,
# linked from their archives (Debian: libgcrypt-mingw-w64-dev), so that
# tolvane.exe still needs no DLL beside the system's own.
find_library(GCRYPT_ARCHIVE NAMES libgcrypt.a REQUIRED)
find_library(GPG_ERROR_ARCHIVE NAMES libgpg-error.a REQUIRED)
find_path(GCRYPT_INCLUDE gcrypt.h REQUIRED)
target_include_directories(tolvane_core PUBLIC ${GCRYPT_INCLUDE})
target_link_libraries(tolvane_core PUBLIC ${GCRYPT_ARCHIVE} ${GPG_ERROR_ARCHIVE} ws2_32 advapi32)

add_library(tolvane_win32 OBJECT ${WIN32_SOURCES})
target_link_libraries(tolvane_win32 PUBLIC tolvane_core ws2_32)

add_executable(tolvane src/run/main.cc)
target_link_libraries(tolvane PRIVATE tolvane_core tolvane_win32)

# The sysop's maker of hashed passwords for configuration line 4.
add_executable(tolvane-passwd tools/tolvane_passwd.cc tools/quiet_input_win32.cc
                              src/files/password_hash.cc)
target_include_directories(tolvane-passwd PRIVATE src ${GCRYPT_INCLUDE})
target_compile_definitions(tolvane-passwd PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
target_link_libraries(tolvane-passwd PRIVATE ${GCRYPT_ARCHIVE} ${GPG_ERROR_ARCHIVE} ws2_32 advapi32)

# GoogleTest from the sources Debian ships (package googletest); nothing is
# fetched. The door's warning flags are not the library's business.
set(TOLVANE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the Windows tests")
if(NOT EXISTS ${TOLVANE_GTEST_SOURCE}/CMakeLists.txt)
  message(WARNING "No GoogleTest sources in ${TOLVANE_GTEST_SOURCE} (Debian package googletest): "
                  "building the door without its Windows tests")
else()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TOLVANE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set_property(TARGET gtest gtest_main PROPERTY COMPILE_OPTIONS "")

  # The in-process tests, on the scripted platform with the Win32 file system,
  # chosen by file name as the POSIX build chooses them: every test file but
  # those that need POSIX (*_posix_test.cc) and the tests of this platform's
  # own pieces (src/platform/win32/, below). The mkdtemp, NAME_MAX
  # and setenv the others use come from tests/windows/posix_compat.h.
  file(GLOB FAKE_SOURCES CONFIGURE_DEPENDS src/platform/fake/*.cc)
  list(FILTER FAKE_SOURCES EXCLUDE REGEX "_test\\.cc$")
  add_library(tolvane_fake OBJECT ${FAKE_SOURCES} src/platform/win32/filesys_win32.cc
                                  src/platform/win32/state_file_win32.cc)
  target_link_libraries(tolvane_fake PUBLIC tolvane_core)

  file(GLOB UNIT_TESTS CONFIGURE_DEPENDS src/*/*_test.cc)
  list(FILTER UNIT_TESTS EXCLUDE REGEX "_posix_test\\.cc$")
  add_executable(unit_tests ${UNIT_TESTS})
  target_include_directories(unit_tests PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(unit_tests PRIVATE tolvane_core tolvane_fake GTest::gtest_main)
  target_compile_options(unit_tests PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/windows/posix_compat.h)

  # Tests of the Win32 platform pieces, linked against the real platform.
  file(GLOB WIN32_TESTS CONFIGURE_DEPENDS src/platform/win32/*_test.cc)
  if(WIN32_TESTS)
    add_executable(win32_tests ${WIN32_TESTS})
    target_link_libraries(win32_tests PRIVATE tolvane_core tolvane_win32 GTest::gtest_main)
  endif()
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
