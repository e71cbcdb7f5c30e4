# What the test programs, the benchmarks and the fuzz targets share and the player does
# not ship (the recording device): Runtime/Testing less the test entry point and the
# expected-log declarations it watches over, which need GoogleTest. Whoever links it links
# the runtime too.
file(GLOB orlim_test_support_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Runtime/Testing/*.cpp)
list(FILTER orlim_test_support_sources EXCLUDE REGEX "/(TestMain|ExpectedLog)\\.cpp$")
add_library(OrlimTestSupport STATIC ${orlim_test_support_sources})
target_include_directories(OrlimTestSupport PUBLIC ${CMAKE_SOURCE_DIR})

# Every Tests folder is one GoogleTest program, named after its area:
# Runtime/Allocator/Tests -> AllocatorTests, Tests/Integration/Wind -> IntegrationWindTests.
add_library(OrlimTestMain OBJECT ${CMAKE_SOURCE_DIR}/Runtime/Testing/TestMain.cpp ${CMAKE_SOURCE_DIR}/Runtime/Testing/ExpectedLog.cpp)
target_include_directories(OrlimTestMain PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(OrlimTestMain PUBLIC GTest::gtest GTest::gmock)
# A test's own code is compiled without optimisation, unlike the engine it tests (which the
# test programs take from the runtime library, compiled as it ships), with line tables for
# its debug information (a failure's backtrace still names file and line): most of a test
# file's compile was optimising, and describing, inline GoogleTest and standard-library code.
set(ORLIM_TEST_COMPILE_OPTIONS $<$<CONFIG:RelWithDebInfo>:-O0> $<$<CONFIG:RelWithDebInfo>:-g1>)
target_compile_options(OrlimTestMain PRIVATE ${ORLIM_TEST_COMPILE_OPTIONS})
# In the jumbo build every test program reuses one precompiled header of GoogleTest and
# the standard headers the tests share, compiled once with the entry point. The build of
# one file at a time has none, so it still shows a file that lacks an include.
if(ORLIM_JUMBO_BUILD)
  set(ORLIM_TEST_PRECOMPILED_HEADERS
      <gtest/gtest.h> <algorithm> <atomic> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
      <filesystem> <fstream> <functional> <map> <memory> <set> <sstream> <string> <thread>
      <vector>)
  target_precompile_headers(OrlimTestMain PRIVATE ${ORLIM_TEST_PRECOMPILED_HEADERS})
  # The header is only taken by a compile with the same options and macros as its own:
  # the ones every test program has from the runtime it links.
  target_compile_options(OrlimTestMain PRIVATE $<TARGET_PROPERTY:OrlimRuntime,INTERFACE_COMPILE_OPTIONS>)
endif()
if(ORLIM_TSAN)
  # On the entry point's file only: a macro the precompiled header was made with and the
  # test programs lack would make GCC refuse the header.
  set_source_files_properties(${CMAKE_SOURCE_DIR}/Runtime/Testing/TestMain.cpp PROPERTIES
      COMPILE_DEFINITIONS ORLIM_TSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/scripts/tsan-suppressions.txt")
endif()

set(test_sources)
set(ORLIM_TEST_TARGETS)
foreach(root ${ORLIM_SOURCE_ROOTS} Tests Tools)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${root}/*.cpp)
  list(FILTER found INCLUDE REGEX "/Tests/|^${CMAKE_SOURCE_DIR}/Tests/")
  list(APPEND test_sources ${found})
endforeach()

set(test_dirs)
foreach(src ${test_sources})
  get_filename_component(dir ${src} DIRECTORY)
  list(APPEND test_dirs ${dir})
endforeach()
list(REMOVE_DUPLICATES test_dirs)

# Folders whose test files are programs by subject, so that no one program holds a two-core
# run up on its own: the files of subject S in Tests/<Folder> are the program <Folder>STests;
# the files named by no subject stay in <Folder>Tests.
set(ORLIM_SPLIT_TEST_FOLDERS Integration Fuzz)
set(ORLIM_Integration_SUBJECTS PlayerProcess PlayerDrawing Multiplayer WindowInput)
set(ORLIM_Integration_SUBJECT_PlayerProcess PlayerProcessTests PlayerStartupTests PlayerLogTests PlayerPreferencesTests PlayerEndingTests
    NativePluginsPlayerTests)
set(ORLIM_Integration_SUBJECT_PlayerDrawing
    CameraOverlaysPlayerTests CameraTargetTexturePlayerTests ClothDrapePlayerTests CoreDevicePlayerTests
    GUITextPlayerTests HaloPlayerTests PlayerWindowTests RenderPathsPlayerTests RenderingAssetsPlayerTests SkinnedArmPlayerTests
    StoredRenderersPlayerTests ProjectorPlayerTests RendererUpdateWalkPlayerTests)
set(ORLIM_Integration_SUBJECT_Multiplayer LegacyMultiplayerPlayersTests QNETPlayersTests)
set(ORLIM_Integration_SUBJECT_WindowInput InputEndToEndTests)
set(ORLIM_Fuzz_SUBJECTS Animation Archive World)
set(ORLIM_Fuzz_SUBJECT_Animation AvatarReadFuzzTests AnimationClipReadFuzzTests AnimatorControllerReadFuzzTests)
set(ORLIM_Fuzz_SUBJECT_Archive ArchiveFuzzTests AssetBundleFuzzTests CloudArchivedFolderFuzzTests)
set(ORLIM_Fuzz_SUBJECT_World
    TerrainDataReadFuzzTests LightProbesReadFuzzTests LightmapSettingsReadFuzzTests GIDataReadFuzzTests
    ReflectionProbeReadFuzzTests WindReadFuzzTests OcclusionTomeFuzzTests NavMeshFuzzTests)
foreach(folder ${ORLIM_SPLIT_TEST_FOLDERS})
  set(ORLIM_${folder}_TARGETS ${folder}Tests)
  foreach(subject ${ORLIM_${folder}_SUBJECTS})
    list(APPEND ORLIM_${folder}_TARGETS ${folder}${subject}Tests)
  endforeach()
endforeach()
# The helpers every program of Tests/Integration links, compiled once.
set(ORLIM_INTEGRATION_HELPERS GeneratedDataFolder PlayerProcess PlayerScreenshot Physics2DDataFolder)
set(ORLIM_INTEGRATION_TARGETS ${ORLIM_Integration_TARGETS})

# Programs that start the managed runtime. Its collector stops the world by signals, which
# ThreadSanitizer holds back from a thread until it leaves the call it is in: a thread waiting
# for the collector's own lock never answers and the collection never ends. Under that
# checker these programs run with the collector off (they allocate little), every engine
# thread and the runtime otherwise as they are.
set(ORLIM_MANAGED_RUNTIME_TESTS MonoTests MonoSerializationBackend_DirectMemoryAccessTests ExportTests ScriptingTests
    ${ORLIM_INTEGRATION_TARGETS} IntegrationScriptsTests IntegrationAudioTests IntegrationAudioFiltersTests IntegrationAudioTimeTests IntegrationAudioMixerTests IntegrationSampleGameTests IntegrationNavigationScriptsTests IntegrationParticleScriptsTests IntegrationWindTests
    NetworkTests TextRenderingTests)

list(APPEND ORLIM_MANAGED_RUNTIME_TESTS IntegrationAnimationTests)
list(APPEND ORLIM_MANAGED_RUNTIME_TESTS IntegrationIMGUIScriptsTests)
list(APPEND ORLIM_MANAGED_RUNTIME_TESTS IntegrationCanvasScriptsTests)
list(APPEND ORLIM_MANAGED_RUNTIME_TESTS IntegrationLegacyAnimationTests)
list(APPEND ORLIM_MANAGED_RUNTIME_TESTS IntegrationAnimatorScriptsTests)
list(APPEND ORLIM_MANAGED_RUNTIME_TESTS IntegrationParticleCollisionTests)
list(APPEND ORLIM_MANAGED_RUNTIME_TESTS IntegrationAnimatorHumanoidTests)
list(APPEND ORLIM_MANAGED_RUNTIME_TESTS FuzzSceneLoadTests FuzzSceneLoadSeedsTests)
list(APPEND ORLIM_MANAGED_RUNTIME_TESTS IntegrationHostileScriptsTests)
list(APPEND ORLIM_MANAGED_RUNTIME_TESTS FuzzAssemblyMetadataTests)

# Tests the thread checker's build leaves out, per program: those that wait for the
# collector's finalizers (coroutines nobody holds), which do not run with the collector
# off; and the kill test of preferences saves, whose kills land inside a save only while
# writing the file is most of it (the checker slows everything but the system's writes).
set(ORLIM_TSAN_SKIPPED_TESTS_MonoTests
    CoroutineTest.WaitingOnAnotherCoroutineResumesWhenItEnds CoroutineTest.YieldingAFinishedCoroutineContinuesAtOnce
    CoroutineTest.HandWrittenClassAndStructEnumeratorsStepLikeGeneratedOnes CoroutineTest.ASecondWaiterIsToldOffAndNeverResumes
    CoroutineTest.AWaiterOfAStoppedCoroutineIsNeverResumed CoroutineTest.StoppingByNameEnumeratorCoroutineAndAll
    CoroutineTest.MemoryStaysFlatOverThousandsOfCoroutines CoroutineTest.AStepThatStopsAllAndWaitsForANewDownloadIsResumedByIt)
# The checker runs its own signal handling on the alternate signal stack, which a small one
# cannot hold: the crash line's small-stack bound is checked by the other builds.
set(ORLIM_TSAN_SKIPPED_TESTS_UtilitiesTests ConsoleStreamTest.TheCrashReportLineFitsASmallSignalStack)
# The checked players run the managed runtime without its collector, so no marking thread
# can show there, nor a finalizer left running at quit; and the checker's own frames (its
# thread registry's lock inside a join of the sound library) stop the debugger's unwind
# short of the thread's start.
# The runtime turns a script's null reference into an exception by allocating inside its
# signal handler, by its own design: the checker reports each such call and fails the player.
set(ORLIM_TSAN_SKIPPED_TESTS_IntegrationPlayerProcessTests PlayerStartup.TheManagedRuntimeStartsNoMarkingThreads
    PlayerLayout.AWallClockSetWhileTheQuitWaitsForAStuckCleanUpNeitherStretchesNorCutsIt
    PlayerEnding.AScriptsNullReferenceIsAnExceptionItCatchesAndTheGamePlaysOn)
# A bound on the workers' processor time while the caller helps: under the checker each of
# their idle looks costs ten times as much, so on a quiet machine the bound measures the checker.
set(ORLIM_TSAN_SKIPPED_TESTS_JobsTests JobSystemTest.AJobForAHelpingCallerWakesNoWorker)
set(ORLIM_TSAN_SKIPPED_TESTS_PreferencesTests PreferencesFileTest.TemporariesOfKilledSavesAreRemovedByTheNextRun)
# A filter script that makes a wrapper on the mixer thread takes the object-creation lock
# under the mixer's: the checker then pairs it with the audio manager's own clean-up, which
# closes the kit under the creation lock after every script is gone (no thread can wait there).
# Its other report, a race on a mutex inside the managed runtime (pthread_mutex_init on the
# main thread in a script's OnDestroy, pthread_mutex_trylock on the mixer thread in the filter
# script), is the runtime's first Thread.Sleep setting up its sleep lock: the runtime makes
# the second caller wait on an atomic status word until the first has set it up, and the
# checker sees no ordering through atomics of a library it did not instrument.
set(ORLIM_TSAN_SKIPPED_TESTS_ExportTests AudioFilterScripts.DestroyingAFilterWhileAnotherScriptHoldsTheMixerLeavesNoThreadWaitingForever)

# Tests the address checker's build leaves out, per program. The quit box is shown by the
# display library from a forked copy of the player, which is many threads by then: the
# checker's allocator takes no lock across a fork, so a copy forked while another thread
# allocates waits for good on a lock nobody in it holds, and the box never comes. The system
# allocator the other builds use is ready in the copy. Every test that opens the box of a
# real player is listed.
set(ORLIM_SANITIZE_SKIPPED_TESTS_IntegrationPlayerProcessTests PlayerEnding.TheQuitBoxGoesWithThePlayerHoweverThePlayerEnds
    PlayerEnding.AQuitBoxGoneWithoutAnAnswerLeavesTheWindowClosable)
set(ORLIM_SANITIZE_SKIPPED_TESTS_IntegrationWindowInputTests InputEndToEnd.HeldKeysMoveTheAxisTypedTextArrivesAndTheQuitBoxEndsThePlayer)

# Programs the sanitizer build does not check for leaks: FuzzSceneLoadTests,
# FuzzSceneLoadSeedsTests and FuzzAssemblyMetadataTests start the managed runtime.
set(ORLIM_LEAK_UNCHECKED_TESTS FuzzSceneLoadTests FuzzSceneLoadSeedsTests FuzzAssemblyMetadataTests)

# Programs that wrap the runtime's calls into libraries with the linker's --wrap: that
# needs the runtime's code in the program itself.
set(ORLIM_STATIC_RUNTIME_TESTS ExportTests)

set(test_programs)
foreach(dir ${test_dirs})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
  string(REGEX REPLACE "^(Runtime|PlatformLayer|PlatformDependent|External)/" "" name ${rel})
  string(REGEX REPLACE "/?Tests/?" "" name ${name})
  string(REGEX REPLACE "^Tests/" "" name ${name})
  string(REPLACE "/" "" name ${name})
  if(name STREQUAL "")
    set(name ${rel})
  endif()
  set(target ${name}Tests)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  string(REGEX REPLACE "^Tests/" "" folder ${rel})
  if(rel MATCHES "^Tests/[A-Za-z]+$" AND folder IN_LIST ORLIM_SPLIT_TEST_FOLDERS)
    foreach(subject ${ORLIM_${folder}_SUBJECTS})
      set(files ${ORLIM_${folder}_SUBJECT_${subject}})
      list(TRANSFORM files PREPEND ${dir}/)
      list(TRANSFORM files APPEND .cpp)
      foreach(file ${files})
        if(NOT file IN_LIST srcs)
          message(FATAL_ERROR "${file}: named for ${folder}${subject}Tests but not in ${rel}")
        endif()
      endforeach()
      list(REMOVE_ITEM srcs ${files})
      set(ORLIM_TEST_SOURCES_${folder}${subject}Tests ${files})
      list(APPEND test_programs ${folder}${subject}Tests)
    endforeach()
  endif()
  if(rel STREQUAL "Tests/Integration")
    # The helpers the programs share are compiled once.
    set(helpers ${ORLIM_INTEGRATION_HELPERS})
    list(TRANSFORM helpers PREPEND ${dir}/)
    list(TRANSFORM helpers APPEND .cpp)
    list(REMOVE_ITEM srcs ${helpers})
    add_library(OrlimIntegrationHelpers OBJECT ${helpers})
    target_compile_options(OrlimIntegrationHelpers PRIVATE ${ORLIM_TEST_COMPILE_OPTIONS})
    target_link_libraries(OrlimIntegrationHelpers PRIVATE OrlimTestSupport ${ORLIM_TEST_RUNTIME_LINK} GTest::gtest GTest::gmock)
    if(ORLIM_JUMBO_BUILD)
      target_precompile_headers(OrlimIntegrationHelpers REUSE_FROM OrlimTestMain)
    endif()
  endif()
  set(ORLIM_TEST_SOURCES_${target} ${srcs})
  list(APPEND test_programs ${target})
endforeach()

foreach(target ${test_programs})
  # The sample game is not written under the thread checker: its writer starts the runtime
  # at build time. The players it runs are those the integration tests play.
  if(ORLIM_TSAN AND target STREQUAL "IntegrationSampleGameTests")
    continue()
  endif()
  add_executable(${target} ${ORLIM_TEST_SOURCES_${target}})
  if(target IN_LIST ORLIM_INTEGRATION_TARGETS)
    target_link_libraries(${target} PRIVATE OrlimIntegrationHelpers)
  endif()
  target_compile_options(${target} PRIVATE ${ORLIM_TEST_COMPILE_OPTIONS})
  if(target IN_LIST ORLIM_STATIC_RUNTIME_TESTS)
    target_link_libraries(${target} PRIVATE OrlimTestMain OrlimTestSupport ${ORLIM_RUNTIME_LINK} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${target} PRIVATE OrlimTestMain OrlimTestSupport ${ORLIM_TEST_RUNTIME_LINK} GTest::gtest GTest::gmock)
  endif()
  if(ORLIM_JUMBO_BUILD)
    target_precompile_headers(${target} REUSE_FROM OrlimTestMain)
  endif()
  list(APPEND ORLIM_TEST_TARGETS ${target})
  if(ORLIM_TSAN AND target IN_LIST ORLIM_Fuzz_TARGETS)
    # Under the thread checker each damaged-seed sweep runs for minutes (up to 80 times its
    # usual time): every test of the program is a test of its own, with its own limit, and
    # the sweeps run side by side. Every seed and every crasher is still read.
    include(GoogleTest)
    gtest_discover_tests(${target} WORKING_DIRECTORY ${CMAKE_BINARY_DIR} TEST_PREFIX ${target}.
                         DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 1200
                         ENVIRONMENT ORLIM_ENGINE_THREADS_AT_EXIT=1)
    continue()
  endif()
  add_test(NAME ${target} COMMAND ${target} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  if(ORLIM_TSAN)
    # A thread-checked player runs 5 to 15 times slower: the programs that start many outlast 600 s.
    set_tests_properties(${target} PROPERTIES TIMEOUT 1500)
  else()
    set_tests_properties(${target} PROPERTIES TIMEOUT 600)
  endif()
  set(environment)
  # The fuzz programs share the fuzzers' once-only start-up, which brings the object model up
  # (and its procedural-texture thread) for the process's life. Under the thread checker the
  # managed runtime runs without its collector, so threads only its finalizers end stay.
  if(target IN_LIST ORLIM_Fuzz_TARGETS OR (ORLIM_TSAN AND target IN_LIST ORLIM_MANAGED_RUNTIME_TESTS))
    list(APPEND environment "ORLIM_ENGINE_THREADS_AT_EXIT=1")
  endif()
  if(ORLIM_TSAN AND target IN_LIST ORLIM_MANAGED_RUNTIME_TESTS)
    # The players these tests start as processes read the suppressions from here. Threads
    # of objects only the collector's finalizers release (downloads a script let go) are
    # never joined with the collector off: those are not reported.
    list(APPEND environment "GC_DONT_GC=1"
         "TSAN_OPTIONS=second_deadlock_stack=1 report_thread_leaks=0 suppressions=${CMAKE_SOURCE_DIR}/scripts/tsan-suppressions.txt")
  endif()
  if(ORLIM_TSAN AND DEFINED ORLIM_TSAN_SKIPPED_TESTS_${target})
    string(REPLACE ";" ":" skipped "${ORLIM_TSAN_SKIPPED_TESTS_${target}}")
    list(APPEND environment "GTEST_FILTER=-${skipped}")
  endif()
  if(ORLIM_SANITIZE AND DEFINED ORLIM_SANITIZE_SKIPPED_TESTS_${target})
    string(REPLACE ";" ":" skipped "${ORLIM_SANITIZE_SKIPPED_TESTS_${target}}")
    list(APPEND environment "GTEST_FILTER=-${skipped}")
  endif()
  if(ORLIM_SANITIZE AND NOT target IN_LIST ORLIM_MANAGED_RUNTIME_TESTS AND NOT target IN_LIST ORLIM_LEAK_UNCHECKED_TESTS)
    # Leaks fail the programs that do not start the managed runtime (which keeps what it
    # allocates until the process ends); only third-party libraries' leaks are suppressed.
    list(APPEND environment "ASAN_OPTIONS=detect_leaks=1"
         "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/scripts/lsan-suppressions.txt:print_suppressions=0")
  endif()
  if(environment)
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "${environment}")
  endif()
endforeach()
# Every test program, for builds that need no more (the ThreadSanitizer build).
add_custom_target(OrlimTests DEPENDS ${ORLIM_TEST_TARGETS})
# The damaged players' records name source files from the top of the tree; the fuzz
# programs replay the saved crashers of Fuzz/Crashers from whatever folder they run in.
foreach(target IntegrationTests ${ORLIM_Fuzz_TARGETS} FuzzSceneLoadTests FuzzAssemblyMetadataTests)
  if(TARGET ${target})
    target_compile_definitions(${target} PRIVATE ORLIM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  endif()
endforeach()

# Native plug-ins the plug-in tests copy into a data folder's Plugins folder: both
# file forms ("lib<name>.so" and "<name>.so"), one without entry points, one that
# crashes while it is opened.
if(TARGET MiscTests)
  set(ORLIM_TEST_PLUGIN_DIR ${CMAKE_BINARY_DIR}/TestPlugins)
  set(fixtures ${CMAKE_SOURCE_DIR}/Runtime/Misc/Tests/PluginFixtures)
  foreach(plugin "libalpha|TestPlugin" "beta|TestPlugin" "noexports|NoExportsPlugin" "crashing|CrashingPlugin")
    string(REPLACE "|" ";" parts ${plugin})
    list(GET parts 0 output)
    list(GET parts 1 source)
    add_library(OrlimTestPlugin_${output} MODULE ${fixtures}/${source}.c)
    set_target_properties(OrlimTestPlugin_${output} PROPERTIES PREFIX "" OUTPUT_NAME ${output}
                          LIBRARY_OUTPUT_DIRECTORY ${ORLIM_TEST_PLUGIN_DIR})
    add_dependencies(MiscTests OrlimTestPlugin_${output})
  endforeach()
  target_compile_definitions(MiscTests PRIVATE ORLIM_TEST_PLUGIN_DIR="${ORLIM_TEST_PLUGIN_DIR}")
  # The HTTPS server the hardware report is sent to in its test, and its certificate.
  pkg_check_modules(LIBSSL REQUIRED IMPORTED_TARGET libssl)
  target_link_libraries(MiscTests PRIVATE PkgConfig::LIBSSL PkgConfig::LIBCRYPTO)
endif()

# A library the player tests load into a player ahead of the system's: the wall clock it
# reads is off the system's by a set number of seconds.
if(TARGET IntegrationPlayerProcessTests)
  add_library(OrlimWallClockShift MODULE ${CMAKE_SOURCE_DIR}/Tests/Integration/Fixtures/WallClockShift.c)
  target_link_libraries(OrlimWallClockShift PRIVATE ${CMAKE_DL_LIBS})
  set_target_properties(OrlimWallClockShift PROPERTIES PREFIX "lib" OUTPUT_NAME wallclockshift LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/TestShims)
  add_dependencies(IntegrationPlayerProcessTests OrlimWallClockShift)
  target_compile_definitions(IntegrationPlayerProcessTests PRIVATE
      ORLIM_WALL_CLOCK_SHIFT_LIBRARY="${CMAKE_BINARY_DIR}/TestShims/libwallclockshift.so")
  # The same way in: the engine thread of a chosen name overflows its stack as it starts.
  add_library(OrlimOverflowOnNamedThread MODULE ${CMAKE_SOURCE_DIR}/Tests/Integration/Fixtures/OverflowOnNamedThread.c)
  target_link_libraries(OrlimOverflowOnNamedThread PRIVATE ${CMAKE_DL_LIBS})
  set_target_properties(OrlimOverflowOnNamedThread PROPERTIES PREFIX "lib" OUTPUT_NAME overflowonnamedthread LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/TestShims)
  add_dependencies(IntegrationPlayerProcessTests OrlimOverflowOnNamedThread)
  target_compile_definitions(IntegrationPlayerProcessTests PRIVATE
      ORLIM_OVERFLOW_ON_NAMED_THREAD_LIBRARY="${CMAKE_BINARY_DIR}/TestShims/liboverflowonnamedthread.so")
endif()

# The native audio plug-in the effect host tests load.
if(TARGET AudioTests)
  set(ORLIM_AUDIO_TEST_PLUGIN_DIR ${CMAKE_BINARY_DIR}/AudioTestPlugins)
  add_library(OrlimAudioTestPlugin MODULE ${CMAKE_SOURCE_DIR}/Runtime/Audio/Tests/PluginFixtures/GainEffectPlugin.c)
  target_include_directories(OrlimAudioTestPlugin PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(OrlimAudioTestPlugin PROPERTIES PREFIX "lib" OUTPUT_NAME gaineffect LIBRARY_OUTPUT_DIRECTORY ${ORLIM_AUDIO_TEST_PLUGIN_DIR})
  add_dependencies(AudioTests OrlimAudioTestPlugin)
  target_compile_definitions(AudioTests PRIVATE ORLIM_AUDIO_TEST_PLUGIN_DIR="${ORLIM_AUDIO_TEST_PLUGIN_DIR}")
endif()

# The headset run-time plug-ins of the VR tests and the player's VR scenario: one with
# every entry point, one without ovrp_RecenterPose, each as a game's Plugins/libOVRPlugin.so.
set(ORLIM_VR_TEST_PLUGIN_DIR ${CMAKE_BINARY_DIR}/VRTestPlugins)
foreach(variant whole norecenter)
  add_library(OrlimFakeHeadset_${variant} MODULE ${CMAKE_SOURCE_DIR}/Runtime/VR/Tests/PluginFixtures/FakeHeadsetPlugin.c)
  target_include_directories(OrlimFakeHeadset_${variant} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(OrlimFakeHeadset_${variant} PRIVATE Threads::Threads)
  set_target_properties(OrlimFakeHeadset_${variant} PROPERTIES PREFIX "lib" OUTPUT_NAME OVRPlugin
                        C_VISIBILITY_PRESET hidden LIBRARY_OUTPUT_DIRECTORY ${ORLIM_VR_TEST_PLUGIN_DIR}/${variant})
  foreach(test VRTests ${ORLIM_INTEGRATION_TARGETS})
    if(TARGET ${test})
      add_dependencies(${test} OrlimFakeHeadset_${variant})
    endif()
  endforeach()
endforeach()
target_compile_definitions(OrlimFakeHeadset_norecenter PRIVATE FAKE_WITHOUT_RECENTER=1)
foreach(test VRTests ${ORLIM_INTEGRATION_TARGETS})
  if(TARGET ${test})
    target_compile_definitions(${test} PRIVATE ORLIM_VR_TEST_PLUGIN_DIR="${ORLIM_VR_TEST_PLUGIN_DIR}")
  endif()
endforeach()

# The scene of hostile scripts is played by the test player as a process, over a data
# folder the integration tests' writer makes.
if(TARGET IntegrationHostileScriptsTests)
  target_sources(IntegrationHostileScriptsTests PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Integration/PlayerProcess.cpp
                                                        ${CMAKE_SOURCE_DIR}/Tests/Integration/GeneratedDataFolder.cpp)
endif()

# The download cost tests measure against libcurl called directly; the runtime opens it
# only at its first download.
if(TARGET MiscAssetBundlesTests)
  target_link_libraries(MiscAssetBundlesTests PRIVATE PkgConfig::LIBCURL)
endif()
# Runtime/README.md lists the files that stand outside their area's folder; the map decides.
add_test(NAME AreaMapTests COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/check-layers --outside Runtime/README.md)

# The game plug-ins of the player's plug-in tests, built under the names a game gives
# them: "libfirst.so" and "second.so" for the build settings' preloaded list, "libscripted.so"
# for a script's native import, "libsqlite3.so" for an import of a name the system also has,
# "outside.so" for the names that would leave the Plugins folder.
if(TARGET IntegrationPlayerProcessTests)
  set(ORLIM_RECORDING_PLUGIN_DIR ${CMAKE_BINARY_DIR}/RecordingPlugins)
  foreach(plugin "first|libfirst" "second|second" "scripted|libscripted" "sqlite3|libsqlite3" "outside|outside")
    string(REPLACE "|" ";" parts ${plugin})
    list(GET parts 0 name)
    list(GET parts 1 output)
    add_library(OrlimRecordingPlugin_${name} MODULE ${CMAKE_SOURCE_DIR}/Tests/Integration/Fixtures/RecordingPlugin.c)
    target_compile_definitions(OrlimRecordingPlugin_${name} PRIVATE RECORDING_PLUGIN_NAME="${name}")
    set_target_properties(OrlimRecordingPlugin_${name} PROPERTIES PREFIX "" OUTPUT_NAME ${output}
                          LIBRARY_OUTPUT_DIRECTORY ${ORLIM_RECORDING_PLUGIN_DIR})
    add_dependencies(IntegrationPlayerProcessTests OrlimRecordingPlugin_${name})
  endforeach()
  target_compile_definitions(IntegrationPlayerProcessTests PRIVATE ORLIM_RECORDING_PLUGIN_DIR="${ORLIM_RECORDING_PLUGIN_DIR}")
endif()
