# Benchmarks: every Benchmarks/*.cpp is one program.
file(GLOB benchmark_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Benchmarks/*.cpp)
foreach(src ${benchmark_sources})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE ${ORLIM_RUNTIME_LINK} benchmark::benchmark)
endforeach()

# The job-system benchmark measures itself against oneTBB; nothing else links it.
if(TARGET JobSystemBenchmark)
  find_package(TBB REQUIRED)
  target_link_libraries(JobSystemBenchmark PRIVATE TBB::tbb)
endif()

# Content tools: every Tools/<Name> folder (its Tests folder aside) is one program.
file(GLOB tool_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Tools/*)
foreach(dir ${tool_dirs})
  if(IS_DIRECTORY ${dir})
    get_filename_component(name ${dir} NAME)
    file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(srcs)
      add_executable(${name} ${srcs})
      target_link_libraries(${name} PRIVATE ${ORLIM_RUNTIME_LINK})
    endif()
  endif()
endforeach()

# The player.
if(EXISTS ${CMAKE_SOURCE_DIR}/PlatformDependent/OSXPlayer/main.cpp)
  add_executable(OrlimPlayer ${CMAKE_SOURCE_DIR}/PlatformDependent/OSXPlayer/main.cpp)
  target_link_libraries(OrlimPlayer PRIVATE ${ORLIM_RUNTIME_LINK})
endif()
