if(QW_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(QW_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT QW_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QW_SANITIZE must be empty, 'address' or 'thread'")
endif()

# libFuzzer programs (fuzz/): clang only. Every library is built with the
# fuzzer's coverage hooks and ASan + UBSan, so a fuzz run sees into all of it.
option(QW_FUZZ "Build the libFuzzer programs in fuzz/ (clang)" OFF)
if(QW_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QW_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  if(QW_SANITIZE STREQUAL "thread")
    message(FATAL_ERROR "QW_FUZZ brings its own address sanitizer; leave QW_SANITIZE empty or 'address'")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
