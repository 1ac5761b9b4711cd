# What differs between the POSIX systems the program is built on.

# iconv is in the C library on glibc and a library of its own elsewhere
# (macOS, the BSDs with GNU libiconv).
find_package(Iconv REQUIRED)
target_link_libraries(mceval_console PUBLIC Iconv::Iconv)
target_link_libraries(cp932_table_gen PRIVATE Iconv::Iconv)

# ppoll and pipe2 where the system has them (Linux, the BSDs), poll with a
# timeout rounded up to milliseconds and pipe with fcntl where it lacks them
# (macOS). The fallbacks can be forced, so that they are built and tested on
# a system that has both.
include(CheckCXXSymbolExists)
option(MCEVAL_POSIX_FALLBACKS "Use the plain POSIX fallbacks even where ppoll and pipe2 exist" OFF)
check_cxx_symbol_exists(ppoll "poll.h" MCEVAL_PPOLL_FOUND)
check_cxx_symbol_exists(pipe2 "unistd.h" MCEVAL_PIPE2_FOUND)
foreach(call PPOLL PIPE2)
  if(MCEVAL_${call}_FOUND AND NOT MCEVAL_POSIX_FALLBACKS)
    set(MCEVAL_HAVE_${call} 1)
  else()
    set(MCEVAL_HAVE_${call} 0)
  endif()
endforeach()
set_property(SOURCE console/portable_calls.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS MCEVAL_HAVE_PPOLL=${MCEVAL_HAVE_PPOLL} MCEVAL_HAVE_PIPE2=${MCEVAL_HAVE_PIPE2})
