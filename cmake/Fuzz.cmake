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

file(GLOB orlim_fuzzers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Fuzz/*Fuzzer.cpp)
if(ORLIM_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ORLIM_FUZZ needs clang")
  endif()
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

# Elsewhere every fuzzer's own entry points, renamed, are one program that runs each one's
# set-up and empty input in a process of its own (Fuzz/FuzzEntryPoints.cpp): a fuzzer that
# cannot run its first input fails the suite.
if(NOT ORLIM_FUZZ)
  set(orlim_fuzz_entry_declarations)
  set(orlim_fuzz_entry_rows)
  foreach(src ${orlim_fuzzers})
    get_filename_component(file ${src} NAME_WE)
    string(REGEX REPLACE "Fuzzer$" "" name ${file})
    file(STRINGS ${src} has_initialize REGEX "LLVMFuzzerInitialize")
    set(definitions LLVMFuzzerTestOneInput=OrlimFuzzTestOneInput_${name})
    string(APPEND orlim_fuzz_entry_declarations "extern \"C\" int OrlimFuzzTestOneInput_${name}(const uint8_t*, size_t);\n")
    set(initialize nullptr)
    if(has_initialize)
      list(APPEND definitions LLVMFuzzerInitialize=OrlimFuzzInitialize_${name})
      string(APPEND orlim_fuzz_entry_declarations "extern \"C\" int OrlimFuzzInitialize_${name}(int*, char***);\n")
      set(initialize &OrlimFuzzInitialize_${name})
    endif()
    string(APPEND orlim_fuzz_entry_rows "    {\"${name}\", ${initialize}, &OrlimFuzzTestOneInput_${name}},\n")
    set_source_files_properties(${src} PROPERTIES COMPILE_DEFINITIONS "${definitions}")
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/FuzzEntryPointTable.cpp @ONLY CONTENT
       "#include \"Fuzz/FuzzEntryPoints.h\"\n\n@orlim_fuzz_entry_declarations@\nconst FuzzEntryPoint kFuzzEntryPoints[] = {\n@orlim_fuzz_entry_rows@};\nconst size_t kFuzzEntryPointCount = sizeof(kFuzzEntryPoints) / sizeof(kFuzzEntryPoints[0]);\n")
  add_executable(FuzzEntryPointTests ${CMAKE_SOURCE_DIR}/Fuzz/FuzzEntryPoints.cpp ${CMAKE_BINARY_DIR}/FuzzEntryPointTable.cpp
                 ${orlim_fuzzers} ${CMAKE_SOURCE_DIR}/Runtime/Testing/ExpectedLog.cpp)
  set_target_properties(FuzzEntryPointTests PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(FuzzEntryPointTests PRIVATE OrlimFuzzTargets ${ORLIM_TEST_RUNTIME_LINK})
  add_dependencies(FuzzEntryPointTests OrlimManaged)
  add_dependencies(OrlimTests FuzzEntryPointTests)
  add_test(NAME FuzzEntryPointTests COMMAND FuzzEntryPointTests WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(FuzzEntryPointTests PROPERTIES TIMEOUT 600)
  if(ORLIM_TSAN)
    # The fuzzers it starts are no test programs: they take the suppressions from here.
    set_tests_properties(FuzzEntryPointTests PROPERTIES ENVIRONMENT
        "GC_DONT_GC=1;TSAN_OPTIONS=second_deadlock_stack=1 report_thread_leaks=0 suppressions=${CMAKE_SOURCE_DIR}/scripts/tsan-suppressions.txt")
  endif()
endif()

# scripts/fuzz runs every fuzzer above by default, each described in its header.
add_test(NAME FuzzTargetListTests COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/test-fuzz-list)
