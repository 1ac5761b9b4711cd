# Captures what PROGRAM writes up to its first menu prompt, with no input and
# a UTF-8 locale, as a C array in OUTPUT: the bytes the floor program writes.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 ${PROGRAM}
  INPUT_FILE /dev/null
  OUTPUT_FILE ${OUTPUT}.bin
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with ${status} on empty input")
endif()
file(READ ${OUTPUT}.bin bytes HEX)
string(REGEX REPLACE "(..)" "0x\\1," bytes "${bytes}")
file(WRITE ${OUTPUT} "/* Generated from ${PROGRAM}'s output. */\nstatic const unsigned char kMenuBytes[] = {${bytes}};\n")
