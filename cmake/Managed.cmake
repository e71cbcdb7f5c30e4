# The managed side: the engine assembly "OrlimEngine.dll" and the test scripts'
# "Assembly-CSharp.dll", compiled with mcs into <build>/Managed. Data folders made
# by tests and tools copy them from there.
set(ORLIM_MANAGED_OUTPUT_DIR ${CMAKE_BINARY_DIR}/Managed)
file(GLOB_RECURSE orlim_engine_cs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Managed/OrlimEngine/*.cs)
file(GLOB_RECURSE orlim_test_scripts_cs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Managed/TestScripts/*.cs)
# The managed side of the call lists (cmake/Bindings.cmake).
list(APPEND orlim_engine_cs ${ORLIM_GENERATED_ENGINE_CS})
list(APPEND orlim_test_scripts_cs ${ORLIM_GENERATED_TEST_CS})

set(ORLIM_ENGINE_DLL ${ORLIM_MANAGED_OUTPUT_DIR}/OrlimEngine.dll)
set(ORLIM_TEST_SCRIPTS_DLL ${ORLIM_MANAGED_OUTPUT_DIR}/TestScripts/Assembly-CSharp.dll)

add_custom_command(
  OUTPUT ${ORLIM_ENGINE_DLL}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ORLIM_MANAGED_OUTPUT_DIR}
  COMMAND ${MONO_MCS} -nologo -warnaserror+ -target:library -debug- -unsafe -nowarn:169,414,649 -out:${ORLIM_ENGINE_DLL} ${orlim_engine_cs}
  DEPENDS ${orlim_engine_cs}
  COMMENT "Compiling OrlimEngine.dll"
  VERBATIM)

add_custom_command(
  OUTPUT ${ORLIM_TEST_SCRIPTS_DLL}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ORLIM_MANAGED_OUTPUT_DIR}/TestScripts
  COMMAND ${MONO_MCS} -nologo -warnaserror+ -target:library -debug- -unsafe -r:${ORLIM_ENGINE_DLL} -out:${ORLIM_TEST_SCRIPTS_DLL} ${orlim_test_scripts_cs}
  DEPENDS ${orlim_test_scripts_cs} ${ORLIM_ENGINE_DLL}
  COMMENT "Compiling the test scripts' Assembly-CSharp.dll"
  VERBATIM)

add_custom_target(OrlimManaged ALL DEPENDS ${ORLIM_ENGINE_DLL} ${ORLIM_TEST_SCRIPTS_DLL})

# Test programs that start the runtime find the compiled assemblies here.
foreach(target MonoTests ScriptingTests MonoSerializationBackend_DirectMemoryAccessTests ${ORLIM_INTEGRATION_TARGETS}
               ExportTests IntegrationScriptsTests IntegrationAudioTests IntegrationAudioFiltersTests IntegrationAudioTimeTests IntegrationAudioMixerTests IntegrationNavigationScriptsTests IntegrationParticleScriptsTests IntegrationWindTests
               NetworkTests TextRenderingTests ScriptUpdateBenchmark
               ScriptBindingBenchmark ScriptFieldSerializationBenchmark CoroutineBenchmark
               ModuleBindingBenchmark Physics2DRaycastBenchmark AudioSourceBenchmark AudioFilterBenchmark PhysicsReportBenchmark
               IntegrationLegacyAnimationTests
               IntegrationAnimatorScriptsTests IntegrationAnimatorHumanoidTests
               IntegrationParticleCollisionTests IntegrationIMGUIScriptsTests IntegrationCanvasScriptsTests IMGUIDispatchBenchmark
               PhysicsRaycastBenchmark IntegrationAnimationTests NetworkRPCBenchmark HeadlineComparisonBenchmark RenderComparisonBenchmark SampleFrameBudgetBenchmark TextureSetPixelsBenchmark PlayerExitBenchmark PlayerLaunchBenchmark
               GraphicsScriptBenchmark IntegrationHostileScriptsTests HostileScriptsBenchmark UnloadUnusedAssetsBenchmark AssemblyCheckBenchmark)
  if(TARGET ${target})
    add_dependencies(${target} OrlimManaged)
    target_compile_definitions(${target} PRIVATE ORLIM_MANAGED_BUILD_DIR="${ORLIM_MANAGED_OUTPUT_DIR}")
  endif()
endforeach()

# The start-up check is run over the runtime's own class libraries.
foreach(target MonoTests AssemblyCheckBenchmark)
  if(TARGET ${target})
    target_compile_definitions(${target} PRIVATE ORLIM_MONO_SYSTEM_LIBDIR="${MONO_LIBDIR}")
  endif()
endforeach()

# Tests of scripting areas share the runtime start-up of the Mono tests.
foreach(target MonoSerializationBackend_DirectMemoryAccessTests ScriptingTests NetworkTests TextRenderingTests IntegrationCanvasScriptsTests)
  if(TARGET ${target})
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/Runtime/Mono/Tests/MonoTestEnvironment.cpp)
  endif()
endforeach()
# The OnGUI scripts' tests play scripts through the frame loop as the Mono tests do.
foreach(target IntegrationIMGUIScriptsTests)
  if(TARGET ${target})
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/Runtime/Mono/Tests/MonoTestEnvironment.cpp
                                     ${CMAKE_SOURCE_DIR}/Runtime/Mono/Tests/ScriptFrameLoop.cpp)
  endif()
endforeach()
# The RPC tests put scripts on game objects as the Mono tests do.
if(TARGET NetworkTests)
  target_sources(NetworkTests PRIVATE ${CMAKE_SOURCE_DIR}/Runtime/Mono/Tests/ScriptComponentTest.cpp)
endif()

# The scene of hostile scripts plays them in the test player.
foreach(target IntegrationHostileScriptsTests HostileScriptsBenchmark)
  if(TARGET ${target} AND TARGET OrlimTestPlayer)
    add_dependencies(${target} OrlimTestPlayer)
  endif()
endforeach()
# The benchmark plays the same scene, calm and hostile in turn.
if(TARGET HostileScriptsBenchmark)
  target_sources(HostileScriptsBenchmark PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Integration/PlayerProcess.cpp
                                                 ${CMAKE_SOURCE_DIR}/Runtime/Testing/ExpectedLog.cpp
                                                 ${CMAKE_SOURCE_DIR}/Tests/Integration/GeneratedDataFolder.cpp
                                                 ${CMAKE_SOURCE_DIR}/Tests/Integration/HostileScripts/HostileScene.cpp)
  target_link_libraries(HostileScriptsBenchmark PRIVATE GTest::gtest)
endif()
