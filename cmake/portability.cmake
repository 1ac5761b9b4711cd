# What differs between the POSIX systems the program is built on.

# iconv is in the C library on glibc and a library of its own elsewhere
# (macOS, the BSDs with GNU libiconv).
find_package(Iconv REQUIRED)
if(TARGET cp932_table_gen)
  target_link_libraries(cp932_table_gen PRIVATE Iconv::Iconv)
endif()

# ppoll and pipe2 where the system has them (Linux, the BSDs), poll with a
# timeout rounded up to milliseconds and pipe with fcntl where it lacks them
# (macOS); MCEVAL_POSIX_FALLBACKS forces the fallbacks. The terminal library
# takes MCEVAL_HAVE_PPOLL and MCEVAL_HAVE_PIPE2 from here.
include(CheckCXXSymbolExists)
check_cxx_symbol_exists(ppoll "poll.h" MCEVAL_PPOLL_FOUND)
check_cxx_symbol_exists(pipe2 "unistd.h" MCEVAL_PIPE2_FOUND)
foreach(call PPOLL PIPE2)
  if(MCEVAL_${call}_FOUND AND NOT MCEVAL_POSIX_FALLBACKS)
    set(MCEVAL_HAVE_${call} 1)
  else()
    set(MCEVAL_HAVE_${call} 0)
  endif()
endforeach()
