// A fixed set of worker threads taking case numbers from a shared counter.
#include "parallel_runs.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

void runInParallel(size_t count, const std::function<void(size_t)>& job, size_t width) {
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  const size_t threads = std::max<size_t>(1, std::min(width, count));
  for (size_t t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (size_t i = next++; i < count; i = next++) job(i);
    });
  }
  for (std::thread& worker : workers) worker.join();
}
