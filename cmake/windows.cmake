# Cross-compiles for Windows, every machine of it (x86, x64, arm64), with clang and the LLVM
# tools of the release that cmake/debian-releases.tsv names for the system, for the target
# that the preset names (PRINT_TOKEN_TARGET, a row of cmake/targets.tsv): its triple, its
# processor and what runs its exes here (Wine; the arm64 Wine in qemu-user,
# tests/wine_arm64.sh). clang, not mingw's GCC, because GCC emits neither CodeView (which
# the PDB is made of) nor the tables of Control Flow Guard; one compiler serves the three
# machines alike. The exes need
# no C run-time; the headers are Debian's mingw-w64: its Windows headers, and for C++ those
# of its g++, header-only. Debian has no mingw-w64 for arm64: there the x86-64 one's
# headers serve (the program uses no part of them that differs between machines), and the
# build makes KERNEL32's import library itself (src/windows/kernel32.def).
include("${CMAKE_CURRENT_LIST_DIR}/targets.cmake")
print_token_target(row preset "${PRINT_TOKEN_TARGET}")
set(CMAKE_SYSTEM_NAME ${row_system})
set(CMAKE_SYSTEM_PROCESSOR ${row_processor})

# The mingw-w64 whose headers and libraries the build takes: the row's own, or for arm64
# the x86-64 one's.
if(row_processor STREQUAL "aarch64")
  set(PRINT_TOKEN_MINGW x86_64-w64-mingw32)
else()
  set(PRINT_TOKEN_MINGW ${row_triple})
endif()

include("${CMAKE_CURRENT_LIST_DIR}/debian-release.cmake")
print_token_debian_release(llvm_version llvm)
set(target ${row_triple})
# The compilers as pe-link.cmake's print_token_tool finds them, for the reason it gives.
include("${CMAKE_CURRENT_LIST_DIR}/pe-link.cmake")
print_token_tool(CMAKE_C_COMPILER "clang-${llvm_version}")
print_token_tool(CMAKE_CXX_COMPILER "clang++-${llvm_version}")
set(CMAKE_C_COMPILER_TARGET ${target})
set(CMAKE_CXX_COMPILER_TARGET ${target})
set(CMAKE_RC_COMPILER "llvm-windres-${llvm_version}")
# The binary tools are LLVM's, which read every machine's PE (GNU binutils 2.40 read no
# arm64 one).
foreach(tool objcopy objdump readelf ar ranlib strip nm)
  string(TOUPPER "${tool}" variable)
  set(CMAKE_${variable} "llvm-${tool}-${llvm_version}")
endforeach()
set(PRINT_TOKEN_DLLTOOL "llvm-dlltool-${llvm_version}")
# The exe names its one import library itself: the libraries that CMake links a Windows
# program with by default (-luser32 and the rest) do not exist for arm64, and would be
# more than the exe imports on x86.
set(CMAKE_C_STANDARD_LIBRARIES "")
set(CMAKE_CXX_STANDARD_LIBRARIES "")
# No C run-time to link a test program with on every machine: CMake checks the compilers
# by building a library instead.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(mingw_headers /usr/${PRINT_TOKEN_MINGW}/include)
execute_process(COMMAND ${PRINT_TOKEN_MINGW}-g++-posix -print-file-name=include
  OUTPUT_VARIABLE gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
# clang's own headers stay (-nostdlibinc keeps them); GCC's would not suit it.
set(CMAKE_CXX_FLAGS_INIT "-nostdinc++ -nostdlibinc -isystem ${gcc_include}/c++ -isystem ${gcc_include}/c++/${PRINT_TOKEN_MINGW} -isystem ${mingw_headers}")
set(CMAKE_C_FLAGS_INIT "-nostdlibinc -isystem ${mingw_headers}")
string(REPLACE "-windows-gnu" "-mingw32" rc_target "${target}")
# llvm-windres preprocesses a resource script with the clang that it finds on PATH by the
# unversioned name, which Debian's clang package alone brings (another LLVM release, and
# a package the build does not name): it is given this release's preprocessor by its
# path, clang-cpp, which reads the script as C whatever its name, and the arguments that
# llvm-windres gives its own (it gives a preprocessor named to it none).
find_program(PRINT_TOKEN_RC_PREPROCESSOR "clang-cpp-${llvm_version}" REQUIRED
  DOC "clang's preprocessor (clang-${llvm_version}), for the resource scripts")
set(CMAKE_RC_FLAGS_INIT "--target=${rc_target} -I${mingw_headers} --preprocessor=${PRINT_TOKEN_RC_PREPROCESSOR} --preprocessor-arg=-target --preprocessor-arg=${rc_target} --preprocessor-arg=-DRC_INVOKED")

set(CMAKE_FIND_ROOT_PATH /usr/${PRINT_TOKEN_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# What runs the exes here, as the table names it: a Wine (the 64-bit x86 exes are started
# by wine64 itself, which Debian installs outside PATH: its wine wrapper would first start
# a 32-bit helper process, some 50 ms and 50 million instructions a start), or the script
# that runs the arm64 Wine that it fetches into the build tree (the win-arm64/wine-prefix
# test does it first).
if(row_runner MATCHES "\\.sh$")
  set(CMAKE_CROSSCOMPILING_EMULATOR sh "${CMAKE_CURRENT_LIST_DIR}/../${row_runner}"
    "${CMAKE_BINARY_DIR}/wine-arm64")
else()
  find_program(WINE_PROGRAM "${row_runner}")
  if(WINE_PROGRAM)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${WINE_PROGRAM}")
  endif()
endif()

# How a program on mingw-w64's C run-time is linked (the unit tests, the benchmark's floor of
# a program built the ordinary way), for the machines that Debian has it for: by clang,
# through lld, with the run-time's start files and libraries, libstdc++ (on the POSIX
# thread model, with its threads library) and libgcc, from the folder of mingw-w64's g++,
# which clang does not find on its own. The folders that link such a program set
# CMAKE_CXX_LINK_EXECUTABLE (CMAKE_C_LINK_EXECUTABLE) to this rule.
if(NOT row_processor STREQUAL "aarch64")
  cmake_path(GET gcc_include PARENT_PATH gcc_folder)
  set(PRINT_TOKEN_CRT_LINK_EXECUTABLE "<CMAKE_CXX_COMPILER> <CMAKE_CXX_LINK_FLAGS> -B${gcc_folder} -L${gcc_folder} --ld-path=${PRINT_TOKEN_PE_LINKER} -pthread <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
endif()
