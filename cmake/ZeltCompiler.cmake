# Warnings and sanitizers shared by every target.
add_compile_options(-Wall -Wextra)

if(ZELT_SANITIZE)
  string(REPLACE "," ";" _zelt_sanitizers "${ZELT_SANITIZE}")
  foreach(_s IN LISTS _zelt_sanitizers)
    add_compile_options(-fsanitize=${_s})
    add_link_options(-fsanitize=${_s})
  endforeach()
  add_compile_options(-fno-omit-frame-pointer -fno-sanitize-recover=undefined)
endif()

if(ZELT_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT CMAKE_C_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ZELT_FUZZ needs clang and clang++ (libFuzzer)")
  endif()
  # Coverage for libFuzzer in every unit; the fuzz programs add its main.
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
endif()
