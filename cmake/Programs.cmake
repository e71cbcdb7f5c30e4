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
foreach(program ${tool_programs})
  target_link_libraries(${program} PRIVATE ${ORLIM_TOOL_LIBRARIES} ${ORLIM_RUNTIME_LINK})
endforeach()
foreach(test ${ORLIM_TEST_TARGETS})
  target_link_libraries(${test} PRIVATE ${ORLIM_TOOL_LIBRARIES})
endforeach()

# Benchmarks: every Benchmarks/*.cpp is one program.
file(GLOB benchmark_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Benchmarks/*.cpp)
foreach(src ${benchmark_sources})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE ${ORLIM_TOOL_LIBRARIES} ${ORLIM_RUNTIME_LINK} benchmark::benchmark)
endforeach()

# The job-system benchmark measures itself against oneTBB; nothing else links it.
if(TARGET JobSystemBenchmark)
  find_package(TBB REQUIRED)
  target_link_libraries(JobSystemBenchmark PRIVATE TBB::tbb)
endif()

# The player.
if(EXISTS ${CMAKE_SOURCE_DIR}/PlatformDependent/OSXPlayer/main.cpp)
  add_executable(OrlimPlayer ${CMAKE_SOURCE_DIR}/PlatformDependent/OSXPlayer/main.cpp)
  target_link_libraries(OrlimPlayer PRIVATE ${ORLIM_RUNTIME_LINK})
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
