# The Linux release program is built against musl, a C library made for static binaries:
# a run of print-token is all start-up, and glibc's start-up (probing the processor, TLS
# and allocator set-up, a dozen system calls) costs several times what the program does.
# musl's start-up sets up the thread pointer and calls main.
#
# The compiler is the one that builds everything else; only the targets that link
# musl-static-pie are built against musl, so the tests and tools that run on the build
# machine stay ordinary glibc programs. They get:
#  - musl's headers in place of the system's, and for C++ the headers of LLVM's libc++,
#    which, unlike libstdc++'s, build against any C library. Headers only: the program
#    throws nothing, has no RTTI and no heap, so no C++ run-time library is linked, and a
#    change that needs one fails to link rather than pulling it in;
#  - a static PIE linked by hand from musl's start files (the musl-gcc wrapper's specs
#    always make a dynamic PIE) and GCC's own crtbeginS/crtendS and libgcc.
#
# Packages: musl-dev, and libc++-N-dev of the LLVM release that cmake/llvm-version names.

# The multiarch folders of Debian's musl-dev: x86_64-linux-musl beside x86_64-linux-gnu.
string(REGEX REPLACE "-gnu$" "-musl" musl_triple "${CMAKE_LIBRARY_ARCHITECTURE}")
find_path(MUSL_INCLUDE_DIR NAMES stdio.h PATHS "/usr/include/${musl_triple}"
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED DOC "musl's headers (musl-dev)")
find_path(MUSL_LIBRARY_DIR NAMES libc.a rcrt1.o PATHS "/usr/lib/${musl_triple}"
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED DOC "musl's libc.a and start files (musl-dev)")
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/llvm-version" llvm_version REGEX "^[0-9]+$")
find_path(LIBCXX_INCLUDE_DIR NAMES __config_site PATHS "/usr/lib/llvm-${llvm_version}/include/c++/v1"
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED
  DOC "libc++'s headers (libc++-${llvm_version}-dev)")

# Debian configures libc++'s headers for glibc: its __config_site leaves
# _LIBCPP_HAS_MUSL_LIBC undefined, and the headers would then take musl for glibc where
# they differ (the locale support among them). The build uses a copy configured for musl,
# found before the original.
file(READ "${LIBCXX_INCLUDE_DIR}/__config_site" config_site)
set(glibc_line "/* #undef _LIBCPP_HAS_MUSL_LIBC */")
string(FIND "${config_site}" "${glibc_line}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${LIBCXX_INCLUDE_DIR}/__config_site does not have the line "
    "'${glibc_line}' to configure for musl")
endif()
string(REPLACE "${glibc_line}" "#define _LIBCPP_HAS_MUSL_LIBC" config_site "${config_site}")
set(LIBCXX_MUSL_CONFIG_DIR "${CMAKE_BINARY_DIR}/libcxx-musl")
file(CONFIGURE OUTPUT "${LIBCXX_MUSL_CONFIG_DIR}/__config_site" CONTENT "${config_site}"
  @ONLY)

# GCC's own start files and support library, as the compiler finds them.
foreach(name crtbeginS.o crtendS.o libgcc.a)
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" "-print-file-name=${name}"
    OUTPUT_VARIABLE "gcc_${name}" OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endforeach()

add_library(musl-static-pie INTERFACE)
# The joined -isystemDIR form: CMake would fold two separate -isystem words into one.
target_compile_options(musl-static-pie INTERFACE -nostdinc
  "$<$<COMPILE_LANGUAGE:CXX>:-nostdinc++;-isystem${LIBCXX_MUSL_CONFIG_DIR};-isystem${LIBCXX_INCLUDE_DIR}>"
  "-isystem${MUSL_INCLUDE_DIR}")
set_target_properties(musl-static-pie PROPERTIES INTERFACE_POSITION_INDEPENDENT_CODE ON)
# Before the objects: the start files, in the order the C library runs them (rcrt1.o
# relocates the image itself); after them the libraries and the closing start files.
target_link_options(musl-static-pie INTERFACE -nostdlib -static-pie
  "${MUSL_LIBRARY_DIR}/rcrt1.o" "${MUSL_LIBRARY_DIR}/crti.o" "${gcc_crtbeginS.o}")
target_link_libraries(musl-static-pie INTERFACE
  "${MUSL_LIBRARY_DIR}/libc.a" "${gcc_libgcc.a}" "${gcc_crtendS.o}" "${MUSL_LIBRARY_DIR}/crtn.o")
