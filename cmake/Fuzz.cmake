# The fuzz build: clang with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer over the
# fuzz targets and every library they read with, so that a fault inside the libraries is caught
# where it happens. Configured in a build folder of its own (tests/fuzz/run.sh uses build/fuzz).

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "LUMORA2_FUZZ needs clang (CC=clang CXX=clang++), not ${CMAKE_CXX_COMPILER_ID}")
endif()

# Undefined behaviour stops the run like a crash, so that the fuzzer keeps the input. The checked
# standard library also catches an index that stays inside a container's allocation. -O1 with line
# tables only (whatever the build type says) compiles a quarter faster than -O2 -g and still
# names the line of every frame in a report.
add_compile_options(-O1 -gline-tables-only
  -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_compile_definitions(_GLIBCXX_ASSERTIONS)
add_link_options(-fsanitize=address,undefined)

# Only the libraries that the targets need, in dependency order.
set(LUMORA_FUZZ_FOLDERS
  platform/text
  foundation
  platform/audio
  platform/gl
  platform/media
  effect
  media
  model
  render
  effects
  hosts/common
)
