# Writes the sample game with this build's writer and plays it headless with this build's
# player, as a test: run with -DWRITER, -DPLAYER, -DENGINE_DLL, -DSCRIPTS_DLL and -DGAME.
# With -DWINDOWED=ON it is played in a window of a virtual X server instead, the device
# behind its render thread. Under the thread checker a report makes the player exit with
# the checker's status.
file(REMOVE_RECURSE ${GAME})
execute_process(COMMAND ${WRITER} ${GAME}/Data ${ENGINE_DLL} ${SCRIPTS_DLL} RESULT_VARIABLE written OUTPUT_QUIET ERROR_QUIET)
if(NOT written EQUAL 0)
  message(FATAL_ERROR "writing the sample game failed with ${written}")
endif()
file(COPY ${PLAYER} DESTINATION ${GAME})
if(WINDOWED)
  execute_process(COMMAND xvfb-run -a -s "-screen 0 1024x768x24" ${GAME}/OrlimPlayer -force-gfx-mt -logfile ${GAME}/Player.log
                          -screen-fullscreen 0 -screen-width 640 -screen-height 480
                  RESULT_VARIABLE played TIMEOUT 900)
else()
  execute_process(COMMAND ${GAME}/OrlimPlayer -batchmode -logfile ${GAME}/Player.log RESULT_VARIABLE played TIMEOUT 900)
endif()
file(READ ${GAME}/Player.log log)
string(FIND "${log}" "ThreadSanitizer" reported)
if(NOT reported EQUAL -1)
  string(SUBSTRING "${log}" ${reported} 6000 report)
  message("${report}")
endif()
if(NOT played EQUAL 0)
  message(FATAL_ERROR "the sample game exited with ${played}; its log: ${GAME}/Player.log")
endif()
string(FIND "${log}" "Director: quit received" quit)
if(quit EQUAL -1)
  message(FATAL_ERROR "the sample game exited before its director quit; its log: ${GAME}/Player.log")
endif()
message("the sample game played to its quit and exited with 0")
