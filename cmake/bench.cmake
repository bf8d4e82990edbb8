# Benchmarks (make bench): the door against the best possible on the same
# machine. Off by default, so that the test builds never build or run them.
option(TOLVANE_BENCH "Build the benchmark drivers" OFF)
if(TOLVANE_BENCH)
  find_package(benchmark REQUIRED)

  # The text record reader against plain read() (Google Benchmark).
  add_executable(bench_reader bench/reader_bench.cc)
  target_link_libraries(bench_reader PRIVATE tolvane_core tolvane_posix benchmark::benchmark)

  # Baselines: each the least a program can do for one figure. They use the
  # C library alone; --as-needed keeps the C++ runtime out of their start-up.
  foreach(baseline poll_loop raw_echo door_echo one_byte bare_gate peak_rss)
    add_executable(bench_${baseline} bench/${baseline}.cc)
    target_link_options(bench_${baseline} PRIVATE -Wl,--as-needed)
  endforeach()

  # The end-to-end figures: the real door between two ptys, one gate at a
  # time (bench_door) and many nodes at once (bench_nodes).
  find_package(Threads REQUIRED)
  foreach(driver door nodes)
    add_executable(bench_${driver} bench/${driver}_bench.cc bench/pty_driver.cc
                                   bench/bench_support.cc)
    target_link_libraries(bench_${driver} PRIVATE util Threads::Threads)
    target_compile_definitions(bench_${driver} PRIVATE
      TOLVANE_BINARY="$<TARGET_FILE:tolvane>"
      BENCH_BIN_DIR="$<TARGET_FILE_DIR:bench_door>")
    add_dependencies(bench_${driver} tolvane bench_poll_loop bench_raw_echo bench_door_echo
                     bench_one_byte bench_bare_gate bench_peak_rss)
  endforeach()
endif()
