# Front door for newcomers: `make`, `make test`, `make run`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
CTEST_FLAGS ?=
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60

.PHONY: all build test test-fast run run-remote fuzz bench install package windows test-windows \
        format clean

all: build

build:
	cmake -S . -B build $(CMAKE_FLAGS) >/dev/null
	cmake --build build -j $(JOBS)

# Every test, once in the plain build and once under ASan + UBSan.
test: build
	cmake -S . -B build-asan -DTOLVANE_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build build-asan -j $(JOBS)
	cd build && ctest --output-on-failure -j $(JOBS) $(CTEST_FLAGS)
	cd build-asan && ctest --output-on-failure -j $(JOBS) $(CTEST_FLAGS)

# The plain build only, skipping tests labelled slow.
test-fast: build
	cd build && ctest --output-on-failure -j $(JOBS) -LE slow $(CTEST_FLAGS)

# A local run of the door on the bundled examples: type DRAGON.
run:
	cmake -S . -B build $(CMAKE_FLAGS) >/dev/null
	cmake --build build -j $(JOBS) --target tolvane >/dev/null
	cd examples && ../build/tolvane TOLVANE.CFG

# Try the gate as a remote caller on a pty.
run-remote: build
	./build/tolvane-call examples/TOLVANE-REMOTE.CFG

fuzz:
	bash fuzz/run.sh $(FUZZ_SECONDS)

bench:
	bash bench/run.sh

install:
	cmake -S . -B build -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS) >/dev/null
	cmake --build build -j $(JOBS)
	cmake --install build --prefix $(PREFIX)

# The Debian package, and where the MinGW-w64 cross compiler is installed
# also the Windows zip (build-win/tolvane-*-win64.zip).
package: build
	cd build && cpack -G DEB
	if command -v x86_64-w64-mingw32-g++ >/dev/null; then \
	  cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake $(CMAKE_FLAGS) >/dev/null && \
	  cmake --build build-win -j $(JOBS) --target zip; \
	fi

windows:
	cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake $(CMAKE_FLAGS) >/dev/null
	cmake --build build-win -j $(JOBS)

test-windows: windows
	bash tests/windows/run.sh

format:
	clang-format -i $$(git ls-files '*.cc' '*.h')

clean:
	rm -rf build build-asan build-win build-bench
