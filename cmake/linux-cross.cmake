# Builds for a Linux machine that the preset names (PRINT_TOKEN_TARGET, a row of
# cmake/targets.tsv): with Debian's cross compiler for its target, TRIPLE-g++ (g++-TRIPLE's
# package), the tests running the program under the row's runner, qemu-user, with whatever
# options the row gives it; or, on that machine itself, as a native build.
include("${CMAKE_CURRENT_LIST_DIR}/targets.cmake")
print_token_target(target preset "${PRINT_TOKEN_TARGET}")

# The build machine is the target machine when its own compiler makes code for it, as on a
# distribution's build machine of that architecture, which has no cross compiler for its
# own machine: its c++ names the row's triple (as each of Debian's does), or the row's RPM
# machine or the triple's processor with a vendor (aarch64-redhat-linux,
# powerpc64le-suse-linux). Its kernel's name for the machine cannot
# say so: a 32-bit system on a 64-bit kernel (armhf on arm64, mipsel on mips64el) is told
# the 64-bit one's. There the build is native: the build machine's compiler, the tests
# run directly, and the process tests' driver built in the same tree.
execute_process(COMMAND c++ -dumpmachine OUTPUT_VARIABLE build_machine
  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
string(REGEX REPLACE "-.*" "" target_cpu "${target_triple}")
set(machine_names "${target_cpu}")
if(target_rpm)
  string(APPEND machine_names "|${target_rpm}")
endif()
if(build_machine STREQUAL target_triple OR build_machine MATCHES "^(${machine_names})-[^-]+-linux")
  return()
endif()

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
