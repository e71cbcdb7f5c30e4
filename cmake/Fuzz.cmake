# The libFuzzer target of the serialized-file reader: only with clang and
# -DORLIM_FUZZ=ON (scripts/fuzz), the whole runtime instrumented for coverage.
if(ORLIM_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ORLIM_FUZZ needs clang")
  endif()
  add_executable(SerializedFileFuzzer ${CMAKE_SOURCE_DIR}/Fuzz/SerializedFileFuzzer.cpp)
  target_link_libraries(SerializedFileFuzzer PRIVATE ${ORLIM_RUNTIME_LINK})
  target_link_options(SerializedFileFuzzer PRIVATE -fsanitize=fuzzer)
endif()
