# Core and module bindings: each <Name>.bindings call list is one binding object. The
# generator writes its native declarations and registration table into
# generated/common/modules and its managed declarations, which are compiled into
# "OrlimEngine.dll". Call lists under a Tests folder belong to test programs and
# their scripts' assembly instead.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ORLIM_BINDINGS_GENERATOR ${CMAKE_SOURCE_DIR}/scripts/generate-bindings)
file(GLOB_RECURSE orlim_call_lists CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Runtime/*.bindings)

set(ORLIM_GENERATED_ENGINE_CS)
set(ORLIM_GENERATED_TEST_CS)
set(orlim_generated_test_sources)
foreach(list ${orlim_call_lists})
  get_filename_component(name ${list} NAME_WE)
  if(list MATCHES "/Tests/")
    set(folder generated/tests)
  else()
    set(folder generated/common/modules)
  endif()
  set(header ${CMAKE_BINARY_DIR}/${folder}/${name}Bindings.h)
  set(source ${CMAKE_BINARY_DIR}/${folder}/${name}Bindings.cpp)
  set(managed ${CMAKE_BINARY_DIR}/${folder}/${name}Bindings.cs)
  add_custom_command(
    OUTPUT ${header} ${source} ${managed}
    COMMAND ${Python3_EXECUTABLE} ${ORLIM_BINDINGS_GENERATOR} ${list} ${header} ${source} ${managed} ${folder}/${name}Bindings.h
    DEPENDS ${list} ${ORLIM_BINDINGS_GENERATOR}
    COMMENT "Generating the ${name} bindings"
    VERBATIM)
  if(list MATCHES "/Tests/")
    list(APPEND orlim_generated_test_sources ${header} ${source})
    list(APPEND ORLIM_GENERATED_TEST_CS ${managed})
  else()
    target_sources(OrlimArea_bindings PRIVATE ${header} ${source})
    list(APPEND ORLIM_GENERATED_ENGINE_CS ${managed})
  endif()
endforeach()
target_include_directories(OrlimRuntimeCommon INTERFACE ${CMAKE_BINARY_DIR})

# The test-only binding object lives in the binding tests and in the benchmarks of
# call costs, with the native functions it declares.
file(GLOB orlim_probe_natives CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Runtime/Export/Tests/ConventionProbeBindings.cpp)
foreach(target ExportTests ModuleBindingBenchmark GraphicsScriptBenchmark)
  if(TARGET ${target})
    target_sources(${target} PRIVATE ${orlim_generated_test_sources})
  endif()
endforeach()
foreach(target ModuleBindingBenchmark GraphicsScriptBenchmark)
  if(TARGET ${target})
    target_sources(${target} PRIVATE ${orlim_probe_natives})
  endif()
endforeach()
# The registration tests watch every registration the engine makes.
if(TARGET ExportTests)
  target_link_options(ExportTests PRIVATE -Wl,--wrap=mono_dangerous_add_raw_internal_call)
endif()
# The generator's own cases: the forwarding bodies it writes for each declaration form.
add_test(NAME BindingGeneratorTests COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/test-generate-bindings)
