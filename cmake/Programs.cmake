# Content tools: a Tools/<Name> folder with a main.cpp is a program; any other is a
# static library of writers that the programs, the tests and the benchmarks link.
file(GLOB tool_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Tools/*)
set(ORLIM_TOOL_LIBRARIES)
set(tool_programs)
foreach(dir ${tool_dirs})
  if(IS_DIRECTORY ${dir})
    get_filename_component(name ${dir} NAME)
    file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(NOT srcs)
      continue()
    endif()
    if(EXISTS ${dir}/main.cpp)
      add_executable(${name} ${srcs})
      list(APPEND tool_programs ${name})
    else()
      add_library(${name} STATIC ${srcs})
      # Whoever links the library links the runtime whole, once.
      target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
      # Writers of script components reach the managed runtime's headers.
      target_include_directories(${name} SYSTEM PRIVATE ${MONO_INCLUDE_DIRS})
      list(APPEND ORLIM_TOOL_LIBRARIES ${name})
    endif()
  endif()
endforeach()
# The sound writer encodes the Vorbis sub-sounds of its banks.
if(TARGET SoundWriter)
  target_link_libraries(SoundWriter PUBLIC PkgConfig::VORBISENC)
endif()
# The movie writer encodes Theora video and Vorbis sound.
if(TARGET MovieWriter)
  pkg_check_modules(THEORAENC REQUIRED IMPORTED_TARGET theoraenc)
  target_link_libraries(MovieWriter PUBLIC PkgConfig::THEORAENC PkgConfig::VORBISENC)
endif()
# The crunch compressor (crnlib 1.04, public domain, External/crnlib, its area of
# scripts/layers.map) for the crunch writer alone, never the player: as published, in its
# release form, with its own warnings off and without strict aliasing. Its decoder calls
# are the runtime's crunch decoder.
if(TARGET CrunchWriter)
  add_library(OrlimCrnlib STATIC ${ORLIM_AREA_crnlib_SOURCES})
  target_include_directories(OrlimCrnlib SYSTEM PUBLIC ${CMAKE_SOURCE_DIR}/External/crnlib ${CMAKE_SOURCE_DIR}/External/crunch)
  target_compile_options(OrlimCrnlib PRIVATE -w -fno-strict-aliasing $<$<CXX_COMPILER_ID:Clang>:-Wno-c++11-narrowing>)
  target_compile_definitions(OrlimCrnlib PRIVATE NDEBUG)
  set_target_properties(OrlimCrnlib PROPERTIES UNITY_BUILD OFF POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(OrlimCrnlib PUBLIC Threads::Threads)
  target_link_libraries(CrunchWriter PUBLIC OrlimCrnlib)
endif()
foreach(program ${tool_programs})
  target_link_libraries(${program} PRIVATE ${ORLIM_TOOL_LIBRARIES} ${ORLIM_RUNTIME_LINK})
endforeach()
# The library the test player opens to keep a thread inside the loader (its crash cases).
if(TARGET OrlimTestPlayer)
  add_library(OrlimLoaderHoldingLibrary MODULE ${CMAKE_SOURCE_DIR}/Tools/OrlimTestPlayer/LoaderHoldingLibrary.c)
  set_target_properties(OrlimLoaderHoldingLibrary PROPERTIES PREFIX "lib" OUTPUT_NAME OrlimLoaderHolding
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  add_dependencies(OrlimTestPlayer OrlimLoaderHoldingLibrary)
endif()
foreach(test ${ORLIM_TEST_TARGETS} OrlimIntegrationHelpers)
  if(TARGET ${test})
    target_link_libraries(${test} PRIVATE ${ORLIM_TOOL_LIBRARIES})
  endif()
endforeach()

# Benchmarks: every Benchmarks/*.cpp is one program.
file(GLOB benchmark_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Benchmarks/*.cpp)
foreach(src ${benchmark_sources})
  get_filename_component(name ${src} NAME_WE)
  # Timed as the player ships: no freed block is filled.
  add_executable(${name} ${src} ${CMAKE_SOURCE_DIR}/Benchmarks/Support/NoFreedBlockFill.cpp)
  target_link_libraries(${name} PRIVATE OrlimTestSupport ${ORLIM_TOOL_LIBRARIES} ${ORLIM_RUNTIME_LINK} benchmark::benchmark)
  # Optimised as the runtime (their anchors are loops of their own), with line tables only:
  # a profile still names lines, and the compile is a third shorter.
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1>)
endforeach()

# The movie benchmark's anchor calls libtheora itself.
if(TARGET MoviePlaybackBenchmark)
  target_link_libraries(MoviePlaybackBenchmark PRIVATE PkgConfig::THEORA)
endif()
# The download and WebSocket benchmarks' anchors call libcurl and libwebsockets themselves.
if(TARGET DownloadBenchmark)
  target_link_libraries(DownloadBenchmark PRIVATE PkgConfig::LIBCURL)
endif()
if(TARGET QNETWebSocketBenchmark)
  target_link_libraries(QNETWebSocketBenchmark PRIVATE PkgConfig::LIBWEBSOCKETS)
endif()

# The job-system benchmark measures itself against oneTBB; nothing else links it.
if(TARGET JobSystemBenchmark)
  find_package(TBB REQUIRED)
  target_link_libraries(JobSystemBenchmark PRIVATE TBB::tbb)
endif()

# The player.
if(EXISTS ${CMAKE_SOURCE_DIR}/PlatformDependent/OSXPlayer/main.cpp)
  add_executable(OrlimPlayer ${CMAKE_SOURCE_DIR}/PlatformDependent/OSXPlayer/main.cpp)
  target_link_libraries(OrlimPlayer PRIVATE ${ORLIM_RUNTIME_LINK})
  # A player without a bundle reads the built-in resources from "Resources" beside
  # itself: every linked player gets them, so any data folder put beside it plays. Their
  # GUI skin is an object of the engine assembly's class: the writer runs that assembly
  # (under the thread checker with the collector off, and under the address checker with
  # leak reports off, as every program starting the managed runtime there, which keeps
  # what it allocates until the process ends). A race the thread checker reports here is
  # printed but does not fail the build, or no checked test could run at all: the tests
  # that start the runtime judge those reports. The checker's own fatal ends still abort.
  # They are written again whenever their writer or that assembly changes.
  if(TARGET WriteBuiltinResources)
    set(orlim_resources_environment)
    if(ORLIM_TSAN)
      set(orlim_resources_environment ${CMAKE_COMMAND} -E env GC_DONT_GC=1
          "TSAN_OPTIONS=report_thread_leaks=0 exitcode=0 abort_on_error=1 suppressions=${CMAKE_SOURCE_DIR}/scripts/tsan-suppressions.txt")
    elseif(ORLIM_SANITIZE)
      set(orlim_resources_environment ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0)
    endif()
    set(orlim_player_dir ${CMAKE_BINARY_DIR})
    get_target_property(orlim_player_output OrlimPlayer RUNTIME_OUTPUT_DIRECTORY)
    if(orlim_player_output)
      set(orlim_player_dir ${orlim_player_output})
    endif()
    add_custom_command(
      OUTPUT "${orlim_player_dir}/Resources/orlim default resources"
      COMMAND ${orlim_resources_environment} $<TARGET_FILE:WriteBuiltinResources> ${orlim_player_dir} ${CMAKE_BINARY_DIR}/Managed
      DEPENDS WriteBuiltinResources ${CMAKE_BINARY_DIR}/Managed/OrlimEngine.dll
      COMMENT "Writing the built-in resources beside OrlimPlayer"
      VERBATIM)
    add_custom_target(OrlimBuiltinResources DEPENDS "${orlim_player_dir}/Resources/orlim default resources")
    add_dependencies(OrlimPlayer OrlimBuiltinResources)
  endif()
  # The comparison benchmarks play their games in the real player and copy the anchors' projects.
  foreach(comparison HeadlineComparisonBenchmark RenderComparisonBenchmark SampleFrameBudgetBenchmark PlayerExitBenchmark PlayerLaunchBenchmark)
    if(TARGET ${comparison})
      add_dependencies(${comparison} OrlimPlayer)
      target_compile_definitions(${comparison} PRIVATE ORLIM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    endif()
  endforeach()
endif()

# The navigation benchmark's anchor, Debian's Detour, runs as a program of its own:
# its names are the navigation mesh's names, so the two cannot share one process.
find_library(ORLIM_DETOUR_LIBRARY Detour)
if(ORLIM_DETOUR_LIBRARY AND TARGET NavMeshPathBenchmark)
  add_executable(NavMeshDetourAnchor ${CMAKE_SOURCE_DIR}/Benchmarks/Anchors/NavMeshDetourAnchor.cpp)
  target_include_directories(NavMeshDetourAnchor PRIVATE ${CMAKE_SOURCE_DIR})
  target_include_directories(NavMeshDetourAnchor SYSTEM PRIVATE /usr/include/recastnavigation)
  target_link_libraries(NavMeshDetourAnchor PRIVATE ${ORLIM_DETOUR_LIBRARY})
  add_dependencies(NavMeshPathBenchmark NavMeshDetourAnchor)
  target_compile_definitions(NavMeshPathBenchmark PRIVATE ORLIM_DETOUR_ANCHOR="$<TARGET_FILE:NavMeshDetourAnchor>")
endif()
find_library(ORLIM_DETOUR_CROWD_LIBRARY DetourCrowd)
if(ORLIM_DETOUR_LIBRARY AND ORLIM_DETOUR_CROWD_LIBRARY AND TARGET NavMeshCrowdBenchmark)
  add_executable(NavMeshCrowdAnchor ${CMAKE_SOURCE_DIR}/Benchmarks/Anchors/NavMeshCrowdAnchor.cpp)
  target_include_directories(NavMeshCrowdAnchor PRIVATE ${CMAKE_SOURCE_DIR})
  target_include_directories(NavMeshCrowdAnchor SYSTEM PRIVATE /usr/include/recastnavigation)
  target_link_libraries(NavMeshCrowdAnchor PRIVATE ${ORLIM_DETOUR_CROWD_LIBRARY} ${ORLIM_DETOUR_LIBRARY})
  add_dependencies(NavMeshCrowdBenchmark NavMeshCrowdAnchor)
  target_compile_definitions(NavMeshCrowdBenchmark PRIVATE ORLIM_DETOUR_CROWD_ANCHOR="$<TARGET_FILE:NavMeshCrowdAnchor>")
  if(TARGET NavMeshAgentBenchmark)
    add_dependencies(NavMeshAgentBenchmark NavMeshCrowdAnchor)
    target_compile_definitions(NavMeshAgentBenchmark PRIVATE ORLIM_DETOUR_CROWD_ANCHOR="$<TARGET_FILE:NavMeshCrowdAnchor>")
  endif()
endif()
# The 2D pyramid benchmark's anchor, Debian's compiled Box2D, runs as a program of its
# own: its names are the tree's Box2D's names. It alone sees the system's Box2D.
find_library(ORLIM_SYSTEM_BOX2D_LIBRARY box2d)
find_path(ORLIM_SYSTEM_BOX2D_INCLUDE_DIR box2d/box2d.h PATHS /usr/include NO_DEFAULT_PATH)
if(ORLIM_SYSTEM_BOX2D_LIBRARY AND ORLIM_SYSTEM_BOX2D_INCLUDE_DIR AND TARGET Physics2DPyramidBenchmark)
  add_executable(Physics2DPyramidAnchor ${CMAKE_SOURCE_DIR}/Benchmarks/Anchors/Physics2DPyramidAnchor.cpp)
  target_include_directories(Physics2DPyramidAnchor PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(Physics2DPyramidAnchor PRIVATE ${ORLIM_SYSTEM_BOX2D_LIBRARY})
  add_dependencies(Physics2DPyramidBenchmark Physics2DPyramidAnchor)
  target_compile_definitions(Physics2DPyramidBenchmark PRIVATE ORLIM_BOX2D_ANCHOR="$<TARGET_FILE:Physics2DPyramidAnchor>")
endif()
# The exit and launch benchmarks' anchor starts and ends the managed runtime alone.
if(TARGET PlayerExitBenchmark)
  add_executable(RuntimeExitAnchor ${CMAKE_SOURCE_DIR}/Benchmarks/Anchors/RuntimeExitAnchor.cpp)
  target_include_directories(RuntimeExitAnchor SYSTEM PRIVATE ${MONO_INCLUDE_DIRS})
  target_link_libraries(RuntimeExitAnchor PRIVATE ${MONO_BOEHM_LIBRARY})
  target_compile_definitions(RuntimeExitAnchor PRIVATE ORLIM_MONO_LIBDIR="${MONO_LIBDIR}" ORLIM_MONO_SYSCONFDIR="${MONO_SYSCONFDIR}")
  foreach(timed PlayerExitBenchmark PlayerLaunchBenchmark)
    if(TARGET ${timed})
      add_dependencies(${timed} RuntimeExitAnchor)
      target_compile_definitions(${timed} PRIVATE ORLIM_RUNTIME_EXIT_ANCHOR="$<TARGET_FILE:RuntimeExitAnchor>")
    endif()
  endforeach()
endif()
# Tests of a content tool run the tool itself.
if(TARGET ToolsWriteDataFolderTests AND TARGET WriteDataFolder)
  add_dependencies(ToolsWriteDataFolderTests WriteDataFolder)
endif()
