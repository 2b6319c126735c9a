# Every target links project_options: the language standard, the warnings and the
# floating-point rules that keep every double bit-identical to the plain evaluation.
# No contraction into fused multiply-adds, no fast-math reassociation.
add_library(project_options INTERFACE)
target_compile_features(project_options INTERFACE cxx_std_20)
target_compile_options(project_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  -ffp-contract=off -fno-fast-math)
target_include_directories(project_options INTERFACE ${PROJECT_SOURCE_DIR})

if(SANITIZE)
  target_compile_options(project_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(project_options INTERFACE -fsanitize=address,undefined)
endif()
