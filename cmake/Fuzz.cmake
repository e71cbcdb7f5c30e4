# The fuzz targets. Each Fuzz/<Name>FuzzTarget.cpp is one run over arbitrary bytes,
# built into OrlimFuzzTargets in every build, so the test programs under Tests/Fuzz
# replay the saved crashers; Fuzz/StoredFieldsFuzz.cpp is the reading the targets over
# one stored object share. The libFuzzer programs Fuzz/<Name>Fuzzer.cpp are built
# only with clang and -DORLIM_FUZZ=ON (scripts/fuzz), the whole runtime instrumented.
file(GLOB orlim_fuzz_targets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Fuzz/*FuzzTarget.cpp)
add_library(OrlimFuzzTargets STATIC ${orlim_fuzz_targets} ${CMAKE_SOURCE_DIR}/Fuzz/StoredFieldsFuzz.cpp)
target_include_directories(OrlimFuzzTargets PUBLIC ${CMAKE_SOURCE_DIR})
target_include_directories(OrlimFuzzTargets SYSTEM PRIVATE ${MONO_INCLUDE_DIRS})
target_link_libraries(OrlimFuzzTargets PUBLIC OrlimTestSupport ${ORLIM_TOOL_LIBRARIES})
# The scene-load target's data folder runs the compiled test scripts.
target_compile_definitions(OrlimFuzzTargets PRIVATE ORLIM_MANAGED_BUILD_DIR="${CMAKE_BINARY_DIR}/Managed")

foreach(test ${ORLIM_TEST_TARGETS})
  if(test MATCHES "^Fuzz")
    target_link_libraries(${test} PRIVATE OrlimFuzzTargets)
    add_dependencies(${test} OrlimManaged)
  endif()
endforeach()

if(ORLIM_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ORLIM_FUZZ needs clang")
  endif()
  file(GLOB orlim_fuzzers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Fuzz/*Fuzzer.cpp)
  foreach(src ${orlim_fuzzers})
    get_filename_component(name ${src} NAME_WE)
    # The test log capture some targets use declares its lines, which the test programs'
    # entry point holds.
    add_executable(${name} ${src} ${CMAKE_SOURCE_DIR}/Runtime/Testing/ExpectedLog.cpp)
    target_link_libraries(${name} PRIVATE OrlimFuzzTargets ${ORLIM_RUNTIME_LINK})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(${name} OrlimManaged)
  endforeach()
endif()

# scripts/fuzz runs every fuzzer above by default, each described in its header.
add_test(NAME FuzzTargetListTests COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/test-fuzz-list)
