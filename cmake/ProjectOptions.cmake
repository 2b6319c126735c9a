# Every target links project_options: the language standard, the warnings and the
# floating-point rules that keep every double bit-identical to the plain evaluation.
# No contraction into fused multiply-adds, no fast-math reassociation, and every pow
# a call of the C library's pow: the compiler would otherwise turn pow(x, 2.0) with a
# known exponent into x * x, which differs from this library's pow(x, 2) on about one
# argument in 1,200.
add_library(project_options INTERFACE)
target_compile_features(project_options INTERFACE cxx_std_20)
target_compile_options(project_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  -ffp-contract=off -fno-fast-math -fno-builtin-pow)
target_include_directories(project_options INTERFACE ${PROJECT_SOURCE_DIR})

if(SANITIZE)
  target_compile_options(project_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(project_options INTERFACE -fsanitize=address,undefined)
endif()

# The race check: ThreadSanitizer, which understands OpenMP only through LLVM's runtime
# and its race-detection tool (ARCHER_LIBRARY), so the build is made with clang.
if(RACE_CHECK)
  set(ARCHER_LIBRARY "" CACHE FILEPATH "LLVM's OpenMP race-detection tool library")
  if(NOT ARCHER_LIBRARY)
    message(FATAL_ERROR "RACE_CHECK needs ARCHER_LIBRARY")
  endif()
  target_compile_options(project_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(project_options INTERFACE -fsanitize=thread)
endif()
