# A cross build's programs run here through the emulator its toolchain names
# (CMAKE_CROSSCOMPILING_EMULATOR): mceval_emulated(VARIABLE NAME PROGRAM)
# makes the script ${CMAKE_BINARY_DIR}/emulated/NAME that execs PROGRAM under
# it (the same process: its pid, session and terminal are the program's),
# and sets VARIABLE to it; without an emulator VARIABLE is PROGRAM itself.
# PROGRAM may be a generator expression.
function(mceval_emulated variable name program)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(${variable} ${program} PARENT_SCOPE)
    return()
  endif()
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
  set(script ${CMAKE_BINARY_DIR}/emulated/${name})
  file(GENERATE OUTPUT ${script} CONTENT "#!/bin/sh\nexec ${emulator} ${program} \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(${variable} ${script} PARENT_SCOPE)
endfunction()
