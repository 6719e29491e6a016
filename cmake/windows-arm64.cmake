# Cross-compiles for Windows on Arm (arm64) with clang and the LLVM tools of the release
# that cmake/llvm-version names; the tests run the exe under Debian's arm64 Wine in
# qemu-user (tests/wine_arm64.sh). Debian has no mingw-w64 toolchain for arm64, and the exe
# needs none: it has no C run-time, and the build makes KERNEL32's import library itself
# (src/windows/kernel32.def). The headers are Debian's: mingw-w64's Windows headers, which
# serve every machine, and for C++ those of its x86-64 mingw g++, header-only (the program
# uses no part of them that differs between machines).
include("${CMAKE_CURRENT_LIST_DIR}/targets.cmake")
print_token_target(row preset "${PRINT_TOKEN_TARGET}")
set(CMAKE_SYSTEM_NAME ${row_system})
set(CMAKE_SYSTEM_PROCESSOR ${row_processor})

file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/llvm-version" llvm_version REGEX "^[0-9]+$")
set(target ${row_triple})
set(CMAKE_C_COMPILER "clang-${llvm_version}")
set(CMAKE_C_COMPILER_TARGET ${target})
set(CMAKE_CXX_COMPILER "clang++-${llvm_version}")
set(CMAKE_CXX_COMPILER_TARGET ${target})
set(CMAKE_RC_COMPILER "llvm-windres-${llvm_version}")
# GNU binutils 2.40 cannot read an arm64 PE.
foreach(tool objcopy objdump addr2line readelf ar ranlib strip nm)
  string(TOUPPER "${tool}" variable)
  set(CMAKE_${variable} "llvm-${tool}-${llvm_version}")
endforeach()
set(PRINT_TOKEN_DLLTOOL "llvm-dlltool-${llvm_version}")
# The exe names its one import library itself: the libraries that CMake links a Windows
# program with by default (-luser32 and the rest) do not exist for this machine.
set(CMAKE_C_STANDARD_LIBRARIES "")
set(CMAKE_CXX_STANDARD_LIBRARIES "")
# No C run-time to link a test program with: CMake checks the compilers by building a
# library instead.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(mingw_headers /usr/x86_64-w64-mingw32/include)
execute_process(COMMAND x86_64-w64-mingw32-g++-posix -print-file-name=include
  OUTPUT_VARIABLE gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
# clang's own headers stay (-nostdlibinc keeps them); GCC's would not suit it.
set(CMAKE_CXX_FLAGS_INIT "-nostdinc++ -nostdlibinc -isystem ${gcc_include}/c++ -isystem ${gcc_include}/c++/x86_64-w64-mingw32 -isystem ${mingw_headers}")
set(CMAKE_C_FLAGS_INIT "-nostdlibinc -isystem ${mingw_headers}")
# llvm-windres preprocesses a resource script with the clang that it finds on PATH by the
# unversioned name, which Debian's clang package alone brings (another LLVM release, and
# a package the build does not name): it is given this release's preprocessor by its
# path, clang-cpp, which reads the script as C whatever its name, and the arguments that
# llvm-windres gives its own (it gives a preprocessor named to it none).
find_program(PRINT_TOKEN_RC_PREPROCESSOR "clang-cpp-${llvm_version}" REQUIRED
  DOC "clang's preprocessor (clang-${llvm_version}), for the resource scripts")
set(CMAKE_RC_FLAGS_INIT "--target=aarch64-w64-mingw32 -I${mingw_headers} --preprocessor=${PRINT_TOKEN_RC_PREPROCESSOR} --preprocessor-arg=-target --preprocessor-arg=aarch64-w64-mingw32 --preprocessor-arg=-DRC_INVOKED")

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# What runs the exe here: the arm64 Wine that tests/wine_arm64.sh fetches into the build
# tree (the win-arm64/wine-prefix test does it first).
set(CMAKE_CROSSCOMPILING_EMULATOR sh "${CMAKE_CURRENT_LIST_DIR}/../${row_runner}"
  "${CMAKE_BINARY_DIR}/wine-arm64")

include("${CMAKE_CURRENT_LIST_DIR}/pe-link.cmake")
