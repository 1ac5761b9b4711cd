# libvterm, the one terminal emulator of the project: the terminal console
# keeps its copy of the screen with it, and the end-to-end harness reads the
# program's screen back through it. Linked statically, so that the program
# still needs nothing but the C library to run. A build without it would
# quietly lose every redraw, so there is none.
find_path(MCEVAL_VTERM_INCLUDE_DIR vterm.h)
find_library(MCEVAL_VTERM_LIBRARY NAMES libvterm.a)
if(NOT MCEVAL_VTERM_INCLUDE_DIR OR NOT MCEVAL_VTERM_LIBRARY)
  message(FATAL_ERROR "libvterm's header and static library (libvterm.a) not found: the terminal console "
                      "keeps its copy of the screen with them. On Debian: apt-get install libvterm-dev "
                      "(make installs it when it can).")
endif()
add_library(mceval_vterm STATIC IMPORTED)
set_target_properties(mceval_vterm PROPERTIES
  IMPORTED_LOCATION ${MCEVAL_VTERM_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${MCEVAL_VTERM_INCLUDE_DIR})
