# The notices the Windows zip carries, run as a script (cmake -P) while the
# zip is packed: TOLVANE's LICENSE, the LGPL's text, the copyright file of
# each Debian package whose library is linked into the programs, and
# THIRD-PARTY.txt, which names those libraries with the exact Debian source
# package and version they came from (read from dpkg, so the note always
# matches what was linked) and says how to relink against another build.
# A library that no Debian package owns, or a copyright file that is not
# there, stops the packing: the zip never goes out without its notices.
#
#   -DZIP_DIR=<the zip's top folder>  -DSOURCE_DIR=<the source tree>
#   -DTOLVANE_VERSION=<version>
#   -DLIBRARIES=<file|archive;...>  each library linked from an archive,
#                 with the name of its notice under licences/ (libraries of
#                 one package share it)
# Text goes out with CR LF line ends, which every Windows Notepad shows.

foreach(input ZIP_DIR SOURCE_DIR TOLVANE_VERSION LIBRARIES)
  if(NOT DEFINED ${input})
    message(FATAL_ERROR "zip_notices.cmake: ${input} not given")
  endif()
endforeach()

function(write_crlf from to)
  file(READ ${from} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${to} "${text}")
endfunction()

set(LGPL_TEXT /usr/share/common-licenses/LGPL-2.1)
if(NOT EXISTS ${LGPL_TEXT})
  message(FATAL_ERROR "No ${LGPL_TEXT} (Debian package base-files) for the zip")
endif()
file(MAKE_DIRECTORY ${ZIP_DIR}/licences)
write_crlf(${SOURCE_DIR}/LICENSE ${ZIP_DIR}/LICENSE)
write_crlf(${LGPL_TEXT} ${ZIP_DIR}/licences/LGPL-2.1.txt)

foreach(entry ${LIBRARIES})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 notice)
  list(GET fields 1 archive)
  file(REAL_PATH ${archive} archive)
  execute_process(COMMAND dpkg-query -S ${archive}
                  OUTPUT_VARIABLE owner RESULT_VARIABLE status ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR NOT owner MATCHES "^([^:, ]+)(:[^:, ]+)?: ")
    message(FATAL_ERROR "${archive} belongs to no Debian package: the zip cannot name "
                        "where its source is or carry its copyright notices")
  endif()
  set(package ${CMAKE_MATCH_1})
  execute_process(COMMAND dpkg-query -W "--showformat=\${source:Package}=\${source:Version}"
                          ${package}
                  OUTPUT_VARIABLE source RESULT_VARIABLE status ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(copyright /usr/share/doc/${package}/copyright)
  if(NOT status EQUAL 0 OR source STREQUAL "" OR NOT EXISTS ${copyright})
    message(FATAL_ERROR "No source version or no ${copyright} for ${package} (${archive})")
  endif()
  if(DEFINED package_of_${notice} AND NOT "${package_of_${notice}}" STREQUAL "${package}")
    message(FATAL_ERROR "licences/${notice} would hold the notices of both "
                        "${package_of_${notice}} and ${package}")
  endif()
  set(package_of_${notice} ${package})
  write_crlf(${copyright} ${ZIP_DIR}/licences/${notice})
  list(APPEND sources "${source}")
endforeach()
list(REMOVE_DUPLICATES sources)
list(JOIN sources "\n    " SOURCES)

configure_file(${SOURCE_DIR}/packaging/THIRD-PARTY.txt.in ${ZIP_DIR}/THIRD-PARTY.txt.lf @ONLY)
write_crlf(${ZIP_DIR}/THIRD-PARTY.txt.lf ${ZIP_DIR}/THIRD-PARTY.txt)
file(REMOVE ${ZIP_DIR}/THIRD-PARTY.txt.lf)
