# libFuzzer targets under fuzz/, built only on request (-DTOLVANE_FUZZ=ON)
# and only with clang, so an ordinary build and `make test` never see them.
# The door's code is compiled once more here with coverage instrumentation
# and the address and undefined-behaviour checks; `bash fuzz/run.sh` builds
# and runs them.
option(TOLVANE_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(TOLVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TOLVANE_FUZZ needs clang++ (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  set(FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                 -fno-omit-frame-pointer)

  # The scripted platform stands in for the machine; the file system is the
  # real one with its block reads counted.
  file(GLOB FUZZ_SUPPORT CONFIGURE_DEPENDS fuzz/*.cc)
  list(FILTER FUZZ_SUPPORT EXCLUDE REGEX "_fuzz\\.cc$")
  set(FUZZ_PLATFORM ${FAKE_SOURCES})
  list(FILTER FUZZ_PLATFORM EXCLUDE REGEX "filesys_posix\\.cc$")
  add_library(tolvane_fuzz_base OBJECT ${CORE_SOURCES} ${FUZZ_PLATFORM} ${FUZZ_SUPPORT})
  target_include_directories(tolvane_fuzz_base PUBLIC src ${CMAKE_SOURCE_DIR})
  target_compile_options(tolvane_fuzz_base PUBLIC ${FUZZ_FLAGS})
  target_link_libraries(tolvane_fuzz_base PUBLIC ${GCRYPT_LIB})

  file(GLOB FUZZ_TARGETS CONFIGURE_DEPENDS fuzz/*_fuzz.cc)
  set(FUZZERS "")
  foreach(source ${FUZZ_TARGETS})
    get_filename_component(name ${source} NAME_WE)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE tolvane_fuzz_base)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    list(APPEND FUZZERS ${name})
  endforeach()
  # The telnet target holds the door's telnet up against libtelnet, which
  # only it links.
  find_library(TELNET_ORACLE_LIB telnet REQUIRED)
  target_sources(telnet_line_fuzz PRIVATE tests/oracle/telnet_oracle.cc)
  target_link_libraries(telnet_line_fuzz PRIVATE ${TELNET_ORACLE_LIB})
  add_custom_target(fuzzers DEPENDS ${FUZZERS})
endif()
