# The sample game as a game ships: its scripts compiled against the engine assembly,
# its data folder written by MakeSampleGame, and the player beside it ("Data" next
# to the executable). scripts/play-sample plays it.
set(ORLIM_SAMPLE_GAME_DIR ${CMAKE_BINARY_DIR}/SampleGame)
file(GLOB orlim_sample_cs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Managed/SampleGame/*.cs)
set(ORLIM_SAMPLE_SCRIPTS_DLL ${ORLIM_MANAGED_OUTPUT_DIR}/SampleGame/Assembly-CSharp.dll)

add_custom_command(
  OUTPUT ${ORLIM_SAMPLE_SCRIPTS_DLL}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ORLIM_MANAGED_OUTPUT_DIR}/SampleGame
  COMMAND ${MONO_MCS} -nologo -warnaserror+ -target:library -debug- -r:${ORLIM_ENGINE_DLL} -out:${ORLIM_SAMPLE_SCRIPTS_DLL} ${orlim_sample_cs}
  DEPENDS ${orlim_sample_cs} ${ORLIM_ENGINE_DLL}
  COMMENT "Compiling the sample game's Assembly-CSharp.dll"
  VERBATIM)

if(TARGET MakeSampleGame AND TARGET OrlimPlayer AND NOT ORLIM_TSAN)
  add_custom_command(
    OUTPUT ${ORLIM_SAMPLE_GAME_DIR}/Data/mainData
    COMMAND MakeSampleGame ${ORLIM_SAMPLE_GAME_DIR}/Data ${ORLIM_ENGINE_DLL} ${ORLIM_SAMPLE_SCRIPTS_DLL}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:OrlimPlayer> ${ORLIM_SAMPLE_GAME_DIR}/OrlimPlayer
    DEPENDS MakeSampleGame OrlimPlayer ${ORLIM_ENGINE_DLL} ${ORLIM_SAMPLE_SCRIPTS_DLL}
    COMMENT "Writing the sample game"
    VERBATIM)
  add_custom_target(SampleGame ALL DEPENDS ${ORLIM_SAMPLE_GAME_DIR}/Data/mainData)
  # The same game whose build settings list the GL core device (renderer 17).
  set(ORLIM_SAMPLE_CORE_GAME_DIR ${CMAKE_BINARY_DIR}/SampleGameCore)
  add_custom_command(
    OUTPUT ${ORLIM_SAMPLE_CORE_GAME_DIR}/Data/mainData
    COMMAND MakeSampleGame ${ORLIM_SAMPLE_CORE_GAME_DIR}/Data ${ORLIM_ENGINE_DLL} ${ORLIM_SAMPLE_SCRIPTS_DLL} -graphics-api 17
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:OrlimPlayer> ${ORLIM_SAMPLE_CORE_GAME_DIR}/OrlimPlayer
    DEPENDS MakeSampleGame OrlimPlayer ${ORLIM_ENGINE_DLL} ${ORLIM_SAMPLE_SCRIPTS_DLL}
    COMMENT "Writing the sample game for the GL core device"
    VERBATIM)
  add_custom_target(SampleGameCore ALL DEPENDS ${ORLIM_SAMPLE_CORE_GAME_DIR}/Data/mainData)
  # The frame budget benchmark plays a copy of it.
  if(TARGET SampleFrameBudgetBenchmark)
    add_dependencies(SampleFrameBudgetBenchmark SampleGame)
    target_compile_definitions(SampleFrameBudgetBenchmark PRIVATE ORLIM_SAMPLE_GAME_DIR="${ORLIM_SAMPLE_GAME_DIR}")
  endif()
  if(TARGET IntegrationSampleGameTests)
    add_dependencies(IntegrationSampleGameTests SampleGame SampleGameCore)
    # The threaded-device run plays the sample with the test player's statistics hook.
    if(TARGET OrlimTestPlayer)
      add_dependencies(IntegrationSampleGameTests OrlimTestPlayer)
    endif()
    target_compile_definitions(IntegrationSampleGameTests PRIVATE ORLIM_SAMPLE_GAME_DIR="${ORLIM_SAMPLE_GAME_DIR}"
                               ORLIM_SAMPLE_CORE_GAME_DIR="${ORLIM_SAMPLE_CORE_GAME_DIR}"
                               ORLIM_LSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/scripts/lsan-suppressions.txt"
                               ORLIM_LOG_SUMMARY="${CMAKE_SOURCE_DIR}/scripts/log-summary")
    # Its window tests read the X server's screen, and its damaged copies are played, as the
    # other player-process tests do.
    # Their objects only: the program links its runtime itself, and a second copy of the
    # whole runtime (the sanitized builds link it whole into every program) would clash.
    if(TARGET OrlimIntegrationHelpers)
      target_sources(IntegrationSampleGameTests PRIVATE $<TARGET_OBJECTS:OrlimIntegrationHelpers>)
    endif()
  endif()
  foreach(timed PlayerExitBenchmark PlayerLaunchBenchmark)
    if(TARGET ${timed})
      add_dependencies(${timed} SampleGame)
      target_compile_definitions(${timed} PRIVATE ORLIM_SAMPLE_GAME_DIR="${ORLIM_SAMPLE_GAME_DIR}")
    endif()
  endforeach()
endif()

# The assembly fuzz target seeds with the sample's scripts, the smallest assembly the build makes.
add_custom_target(OrlimSampleScripts DEPENDS ${ORLIM_SAMPLE_SCRIPTS_DLL})

# Under the thread checker the sample game is written when its test runs, with the
# collector off as for every test that starts the managed runtime, and played headless and
# in a window of a virtual X server (its render thread on a real window's context).
if(ORLIM_TSAN AND TARGET MakeSampleGame AND TARGET OrlimPlayer)
  add_dependencies(OrlimTests OrlimSampleScripts MakeSampleGame OrlimPlayer)
  add_test(NAME ThreadCheckedSampleGame
           COMMAND ${CMAKE_COMMAND} -DWRITER=$<TARGET_FILE:MakeSampleGame> -DPLAYER=$<TARGET_FILE:OrlimPlayer>
                   -DENGINE_DLL=${ORLIM_ENGINE_DLL} -DSCRIPTS_DLL=${ORLIM_SAMPLE_SCRIPTS_DLL}
                   -DGAME=${CMAKE_BINARY_DIR}/ThreadCheckedSampleGame -P ${CMAKE_SOURCE_DIR}/cmake/PlaySampleGameChecked.cmake)
  add_test(NAME ThreadCheckedSampleGameInWindow
           COMMAND ${CMAKE_COMMAND} -DWRITER=$<TARGET_FILE:MakeSampleGame> -DPLAYER=$<TARGET_FILE:OrlimPlayer>
                   -DENGINE_DLL=${ORLIM_ENGINE_DLL} -DSCRIPTS_DLL=${ORLIM_SAMPLE_SCRIPTS_DLL}
                   -DGAME=${CMAKE_BINARY_DIR}/ThreadCheckedSampleGameInWindow -DWINDOWED=ON -P ${CMAKE_SOURCE_DIR}/cmake/PlaySampleGameChecked.cmake)
  set_tests_properties(ThreadCheckedSampleGame ThreadCheckedSampleGameInWindow PROPERTIES TIMEOUT 1200 ENVIRONMENT
      "GC_DONT_GC=1;TSAN_OPTIONS=second_deadlock_stack=1 report_thread_leaks=0 suppressions=${CMAKE_SOURCE_DIR}/scripts/tsan-suppressions.txt")
endif()
target_compile_definitions(OrlimFuzzTargets PRIVATE ORLIM_SAMPLE_SCRIPTS_DLL="${ORLIM_SAMPLE_SCRIPTS_DLL}")
foreach(target AssemblyMetadataFuzzer FuzzEntryPointTests)
  if(TARGET ${target})
    add_dependencies(${target} OrlimSampleScripts)
  endif()
endforeach()
if(TARGET FuzzAssemblyMetadataTests)
  add_dependencies(FuzzAssemblyMetadataTests OrlimSampleScripts)
endif()
