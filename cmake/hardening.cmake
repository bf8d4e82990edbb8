# The distribution's hardening for every optimised build, which is what is
# installed, packaged and measured: the set Debian's dpkg-buildflags gives
# with hardening=+all. Stated here rather than asked of dpkg-buildflags,
# whose older releases leave out the stack-clash and control-flow flags.
# Debug trees (the tests), the sanitizer builds and the fuzz targets go
# without: _FORTIFY_SOURCE needs optimisation, and the sanitizers do their
# own checking. Included before any target is made, so that every program,
# test and benchmark of an optimised tree gets the same flags.
#
# Windows gets none of it: MinGW's linker already marks the program for
# address-space randomisation and no-execute data, and the rest has no
# counterpart there that this build would want.
option(TOLVANE_HARDEN "Build optimised trees with the distribution's hardening flags" ON)

set(TOLVANE_HARDENED OFF)
if(TOLVANE_HARDEN AND NOT WIN32 AND NOT TOLVANE_SANITIZE AND NOT TOLVANE_FUZZ
   AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  set(TOLVANE_HARDENED ON)
endif()

if(TOLVANE_HARDENED)
  include(CheckCXXCompilerFlag)
  # Position-independent programs, so that address-space randomisation
  # covers the program itself.
  add_compile_options(-fPIE)
  add_link_options(-pie)
  # Checked buffer calls; undefined first in case the compiler already
  # defines a level of its own.
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  # Not every processor has these two.
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "TOLVANE_HAS${flag}" var)
    check_cxx_compiler_flag(${flag} ${var})
    if(${var})
      add_compile_options(${flag})
    endif()
  endforeach()
  # Relocations read-only after start-up, every symbol bound at start.
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
