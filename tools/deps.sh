#!/usr/bin/env bash
# The one list of the Debian packages the work needs, in named sets:
#   tools/deps.sh SET...      e.g. tools/deps.sh build test
# Each package is recognised by a command or a file it brings, so on a machine
# that has everything this costs a few file tests and no package database.
# Whatever is missing is installed with apt-get when run as root; anyone else
# gets the one apt-get line to type, and a non-zero exit.
#   tools/deps.sh --list SET...   prints the sets' packages, one a line
set -euo pipefail

# One row a package (or packages that come together); a new one is one more row.
# set         found as (a command, or a path that may hold wildcards)      package(s)
table='
build         cmake                                                        cmake
build         g++                                                          g++
build         make                                                         make
build         /usr/include/libtelnet.h                                     libtelnet-dev
build         /usr/include/gcrypt.h                                        libgcrypt20-dev
build         /usr/include/seccomp.h                                       libseccomp-dev
build         /usr/include/qrencode.h                                      libqrencode-dev
build         ld.lld                                                       lld
test          /usr/include/gtest/gtest.h                                   libgtest-dev
test          /usr/lib/python3/dist-packages/argon2/__init__.py            python3-argon2
test          shellcheck                                                   shellcheck
test          oathtool                                                     oathtool
fuzz          clang++                                                      clang
fuzz          /usr/lib/llvm-*/lib/clang/*/lib/*/libclang_rt.fuzzer*.a      libclang-rt-dev
bench         /usr/include/benchmark/benchmark.h                           libbenchmark-dev
windows       x86_64-w64-mingw32-g++-posix                                 g++-mingw-w64-x86-64
windows       /usr/src/googletest/CMakeLists.txt                           googletest
windows       /usr/x86_64-w64-mingw32/include/gcrypt.h                     libgcrypt-mingw-w64-dev
wine          wine                                                         wine64 wine
wine          wineserver                                                   wine64 wine
wine          python3                                                      python3
package       dpkg-shlibdeps                                               dpkg-dev
package       file                                                         file
package-check lintian                                                      lintian
package-check hardening-check                                              devscripts
format        clang-format                                                 clang-format
format        git                                                          git
tidy          clang-tidy                                                   clang-tidy
tidy          run-clang-tidy                                               clang-tidy
spelling      codespell                                                    codespell
'
# What each set is for:
#   build          the door, tolvane-call and tolvane-passwd (make, make run,
#                  make install); libgcrypt for the hashed password and the
#                  one-time codes, libseccomp to compile the sandbox's
#                  system-call filter (at build time), lld to lay out the
#                  optimised door's code by tools/hot_functions.txt,
#                  libqrencode for tolvane-passwd --key's QR code
#   test           the tests; CMake asks for GoogleTest whenever it sets up a
#                  tree; Python's argon2 checks the hashes, and oathtool the
#                  one-time codes, against another implementation;
#                  shellcheck holds the hosts' door scripts (a tree set up
#                  without it leaves that test out)
#   fuzz           the libFuzzer targets (make fuzz): clang and its runtimes
#   bench          the benchmark drivers (make bench)
#   windows        the MinGW-w64 cross build with its GoogleTest and libgcrypt
#                  (make windows)
#   wine           running that build's tests (make test-windows)
#   package        the Debian package (make package)
#   package-check  checking it: lintian and hardening-check
#   format         the format check
#   tidy           the clang-tidy check (make tidy)
#   spelling       the spelling check (make spelling)

list=0
if [ "${1:-}" = --list ]; then
  list=1
  shift
fi
if [ $# -eq 0 ]; then
  echo "usage: tools/deps.sh [--list] SET..." >&2
  exit 2
fi

present() {
  case "$1" in
    /*) compgen -G "$1" >/dev/null ;;
    *) command -v "$1" >/dev/null ;;
  esac
}

missing=()
for set in "$@"; do
  if ! grep -q "^$set " <<<"$table"; then
    echo "tools/deps.sh: no set named $set" >&2
    exit 2
  fi
  while read -r name probe packages; do
    [ "$name" = "$set" ] || continue
    if [ $list -eq 1 ] || ! present "$probe"; then
      for package in $packages; do
        [[ " ${missing[*]} " == *" $package "* ]] || missing+=("$package")
      done
    fi
  done <<<"$table"
done

if [ $list -eq 1 ]; then
  printf '%s\n' "${missing[@]}"
  exit 0
fi
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  echo "tools/deps.sh: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "${missing[@]}"
  exit 0
fi

{
  echo "tools/deps.sh: this machine lacks what '$*' needs. Install it with"
  echo
  if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null; then
    echo "    sudo apt-get install ${missing[*]}"
  else
    echo "    apt-get install ${missing[*]}"
  fi
  echo
  if command -v apt-get >/dev/null; then
    echo "and try again."
  else
    echo "(Debian's package names) and try again."
  fi
} >&2
exit 1
