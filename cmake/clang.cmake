# Builds for the build machine with the compiler and linker a packager may have in place of
# Debian's default gcc and GNU ld: clang and lld of the LLVM release that
# cmake/debian-releases.tsv names for the system. The program must build, link and run the
# same, and hold no relocation, whichever they are.
include("${CMAKE_CURRENT_LIST_DIR}/debian-release.cmake")
print_token_debian_release(llvm_version llvm)
set(CMAKE_C_COMPILER "clang-${llvm_version}")
set(CMAKE_CXX_COMPILER "clang++-${llvm_version}")
# lld by its versioned name: Debian's ld.lld is an older release.
set(CMAKE_EXE_LINKER_FLAGS_INIT "--ld-path=ld.lld-${llvm_version}")
