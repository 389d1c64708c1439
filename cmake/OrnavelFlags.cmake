# Flags every target of the project carries. The module's numerics depend on
# the order of double operations: no contraction into fused multiply-add and
# no fast-math, on every compiler and target.
# Warnings are errors where the project is checked (make test turns
# ORNAVEL_WERROR on, and CI runs make test); a build by hand with another
# compiler is not stopped by a warning that compiler adds.
option(ORNAVEL_WERROR "Treat warnings as errors (make test turns it on)" OFF)
add_library(ornavel_flags INTERFACE)
target_compile_options(ornavel_flags INTERFACE
  -Wall -Wextra -ffp-contract=off -fno-fast-math)
if(ORNAVEL_WERROR)
  target_compile_options(ornavel_flags INTERFACE -Werror)
endif()

# The stricter warnings, on all of the project's own code: the module, the
# stand-in host library, the renderer and its movie decoder, the frei0r and
# OBS filters, the tests, the benchmarks and the fuzz targets (linked
# PRIVATE, so they do not reach their users). Headers of GoogleTest and
# Benchmark come in as system headers and are not held to them.
add_library(ornavel_strict_warnings INTERFACE)
target_compile_options(ornavel_strict_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wshadow -Wconversion -Wsign-conversion -Wold-style-cast>)

if(ORNAVEL_SANITIZE)
  target_compile_options(ornavel_flags INTERFACE
    -fsanitize=${ORNAVEL_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(ornavel_flags INTERFACE -fsanitize=${ORNAVEL_SANITIZE})
endif()
