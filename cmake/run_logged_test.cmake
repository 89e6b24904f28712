# Runs one Qt Test executable through EMULATOR with its log in LOG, then prints the log; the
# test's exit code decides.
file(REMOVE ${LOG})
execute_process(COMMAND ${EMULATOR} ${EXE} -o ${LOG},txt RESULT_VARIABLE rc)
if(EXISTS ${LOG})
  file(READ ${LOG} text)
  message("${text}")
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE}: exit code ${rc}")
endif()
