# Flags every target of the project carries. The module's numerics depend on
# the order of double operations: no contraction into fused multiply-add and
# no fast-math, on every compiler and target.
add_library(ornavel_flags INTERFACE)
target_compile_options(ornavel_flags INTERFACE
  -Wall -Wextra -Werror -ffp-contract=off -fno-fast-math)

if(ORNAVEL_SANITIZE)
  target_compile_options(ornavel_flags INTERFACE
    -fsanitize=${ORNAVEL_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(ornavel_flags INTERFACE -fsanitize=${ORNAVEL_SANITIZE})
endif()
