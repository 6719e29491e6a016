# Cross-compiles for a Linux machine other than the build machine with Debian's cross
# compiler for the target that the preset names (PRINT_TOKEN_TARGET, a row of
# cmake/targets.tsv), TRIPLE-g++ (g++-TRIPLE's package); the tests run the program under
# the row's runner, qemu-user, with whatever options the row gives it.
include("${CMAKE_CURRENT_LIST_DIR}/targets.cmake")
print_token_target(target preset "${PRINT_TOKEN_TARGET}")
set(CMAKE_SYSTEM_NAME ${target_system})
set(CMAKE_SYSTEM_PROCESSOR ${target_processor})
# Debian's multiarch name, which is the triple.
set(CMAKE_LIBRARY_ARCHITECTURE ${target_triple})

set(CMAKE_C_COMPILER ${target_triple}-gcc)
set(CMAKE_CXX_COMPILER ${target_triple}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${target_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

separate_arguments(runner UNIX_COMMAND "${target_runner}")
list(POP_FRONT runner runner_program)
find_program(PRINT_TOKEN_RUNNER "${runner_program}")
if(PRINT_TOKEN_RUNNER)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${PRINT_TOKEN_RUNNER}" ${runner})
endif()
