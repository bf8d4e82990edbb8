# Front door for newcomers: `make`, `make test`, `make run`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
CTEST_FLAGS ?=

.PHONY: all build test test-fast run clean format

all: build

build:
	cmake -S . -B build $(CMAKE_FLAGS) >/dev/null
	cmake --build build -j $(JOBS)

build-asan/CMakeCache.txt:
	cmake -S . -B build-asan -DTOLVANE_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null

# Every test, once in the plain build and once under ASan + UBSan.
test: build build-asan/CMakeCache.txt
	cmake -S . -B build-asan -DTOLVANE_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build build-asan -j $(JOBS)
	cd build && ctest --output-on-failure -j $(JOBS) $(CTEST_FLAGS)
	cd build-asan && ctest --output-on-failure -j $(JOBS) $(CTEST_FLAGS)

# The plain build only, skipping tests labelled slow.
test-fast: build
	cd build && ctest --output-on-failure -j $(JOBS) -LE slow $(CTEST_FLAGS)

# A local run of the door on the bundled examples.
run: build
	cd examples && ../build/tolvane TOLVANE.CFG

format:
	clang-format -i $$(git ls-files '*.cc' '*.h')

clean:
	rm -rf build build-asan
