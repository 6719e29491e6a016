# Cross-compiles for x86 Windows with Debian's mingw-w64 toolchain for the target that the
# preset names (PRINT_TOKEN_TARGET, a row of cmake/targets.tsv): its triple, its processor
# and what runs its exes here, under Wine.
include("${CMAKE_CURRENT_LIST_DIR}/targets.cmake")
print_token_target(target preset "${PRINT_TOKEN_TARGET}")
set(CMAKE_SYSTEM_NAME ${target_system})
set(CMAKE_SYSTEM_PROCESSOR ${target_processor})
set(MINGW_TRIPLE ${target_triple})

# The POSIX thread model: GoogleTest needs std::mutex, which GCC 12's win32 model lacks.
# The program starts no thread and builds the same either way.
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# What runs the exes here, as the table names it. (The 64-bit ones are started by wine64
# itself, which Debian installs outside PATH: its wine wrapper would first start a 32-bit
# helper process, some 50 ms and 50 million instructions a start.)
find_program(WINE_PROGRAM "${target_runner}")
if(WINE_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${WINE_PROGRAM}")
endif()

# The exe is linked by lld, not by mingw's GNU ld: ld 2.40 ignores a load configuration
# (_load_config_used), through which the loader seeds the stack protector's guard, and lld
# writes it into the PE header. Debian's mingw g++ is built to use its GNU ld whatever
# -fuse-ld says, so the build calls lld itself (pe-link.cmake).
include("${CMAKE_CURRENT_LIST_DIR}/pe-link.cmake")
