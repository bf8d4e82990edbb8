# Front door for newcomers: `make`, `make test`, `make run`. Every target
# first has tools/deps.sh check for the Debian packages it needs: as root it
# installs what is missing, anyone else is told the apt-get line to type.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
CTEST_FLAGS ?=
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
DEPS = bash tools/deps.sh

# What is installed, packaged and zipped is built optimised, with the
# distribution's hardening (cmake/hardening.cmake), in trees of its own;
# build/ and build-asan/ are the Debug trees the tests use.
RELEASE = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
SHIPPED = tolvane tolvane-call tolvane-passwd tolvane-docs

.PHONY: all build test test-fast run run-remote fuzz bench install package zip windows \
        test-windows format format-check tidy spelling clean

all: build

build:
	@$(DEPS) build test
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

# A local run of the door on the bundled examples: type DRAGON. Its last
# line names the ending; only a gate that could not run or start fails.
run:
	@$(DEPS) build test
	cmake -S . -B build $(CMAKE_FLAGS) >/dev/null
	cmake --build build -j $(JOBS) --target tolvane >/dev/null
	@cd examples && bash ../tools/run_outcome.sh ../build/tolvane TOLVANE.CFG

# Try the gate as a remote caller on a pty.
run-remote: build
	@bash tools/run_outcome.sh ./build/tolvane-call examples/TOLVANE-REMOTE.CFG

fuzz:
	bash fuzz/run.sh $(FUZZ_SECONDS)

bench:
	bash bench/run.sh

install:
	@$(DEPS) build test
	cmake -S . -B build-release $(RELEASE) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS) >/dev/null
	cmake --build build-release -j $(JOBS) --target $(SHIPPED)
	cmake --install build-release --prefix $(PREFIX)

# The Debian package (build-release/tolvane_<version>_<arch>.deb), and where
# the MinGW-w64 cross compiler is installed also the Windows zip.
package:
	@$(DEPS) build test package
	cmake -S . -B build-release $(RELEASE) $(CMAKE_FLAGS) >/dev/null
	cmake --build build-release -j $(JOBS) --target $(SHIPPED)
	cd build-release && cpack -G DEB
	if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then $(MAKE) zip; fi

# What a Windows sysop unpacks: build-win-release/tolvane-<version>-win64.zip.
zip:
	@$(DEPS) build windows
	cmake -S . -B build-win-release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake $(RELEASE) \
	  $(CMAKE_FLAGS) >/dev/null
	cmake --build build-win-release -j $(JOBS) --target zip

windows:
	@$(DEPS) build windows
	cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake $(CMAKE_FLAGS) >/dev/null
	cmake --build build-win -j $(JOBS)

test-windows: windows
	bash tests/windows/run.sh

format:
	@$(DEPS) format
	clang-format -i $$(git ls-files '*.cc' '*.h')

# Fails, naming the places, where a tracked source file is not as
# clang-format would write it.
format-check:
	@$(DEPS) format
	clang-format --dry-run -Werror $$(git ls-files '*.cc' '*.h')

# The checks of .clang-tidy over the door's sources, in a tree of its own
# whose compile commands clang-tidy reads.
tidy:
	@$(DEPS) build test tidy
	cmake -S . -B build-tidy -DCMAKE_EXPORT_COMPILE_COMMANDS=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build build-tidy -j $(JOBS) --target seccomp_filter >/dev/null
	run-clang-tidy -p build-tidy -j $(JOBS) -quiet '/src/.*\.cc$$'

# Words misspelt in the sources and documents (.codespell-ignore: the
# protocol's and the code's own words that look like slips).
spelling:
	@$(DEPS) spelling
	codespell -q 3 -I .codespell-ignore src tests docs man README.md ARCHITECTURE.md examples \
	  tools bench fuzz cmake packaging .ci

clean:
	rm -rf build build-asan build-tidy build-release build-win build-win-release build-bench build-fuzz
