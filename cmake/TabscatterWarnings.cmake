# The warnings the project's own code compiles with, in one place: its targets link
# tabscatter_warnings privately.
add_library(tabscatter_warnings INTERFACE)
# MSVC first: clang-cl is MSVC-like and takes /W4, not -Wall.
if(MSVC)
  target_compile_options(tabscatter_warnings INTERFACE /W4)
  # fopen and its kin are the portable calls; their _s variants buy nothing here.
  target_compile_definitions(tabscatter_warnings INTERFACE _CRT_SECURE_NO_WARNINGS)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(tabscatter_warnings INTERFACE -Wall -Wextra)
endif()
