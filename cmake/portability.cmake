# What differs between the POSIX systems the program is built on.

# iconv is in the C library on glibc and a library of its own elsewhere
# (macOS, the BSDs with GNU libiconv).
find_package(Iconv REQUIRED)
target_link_libraries(mceval_console PUBLIC Iconv::Iconv)
target_link_libraries(cp932_table_gen PRIVATE Iconv::Iconv)

# Pauses sleep to an absolute time on the monotonic clock where the system
# has clock_nanosleep (Linux, the BSDs) and in a loop of relative sleeps where
# it lacks it (macOS). The loop can be forced, so that it is built and tested
# on a system that has both.
include(CheckCXXSymbolExists)
option(MCEVAL_SLEEP_FALLBACK "Sleep with the nanosleep loop even where clock_nanosleep exists" OFF)
check_cxx_symbol_exists(clock_nanosleep "time.h" MCEVAL_CLOCK_NANOSLEEP_FOUND)
if(MCEVAL_CLOCK_NANOSLEEP_FOUND AND NOT MCEVAL_SLEEP_FALLBACK)
  set(MCEVAL_HAVE_CLOCK_NANOSLEEP 1)
else()
  set(MCEVAL_HAVE_CLOCK_NANOSLEEP 0)
endif()
set_property(SOURCE console/sleep_until.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS MCEVAL_HAVE_CLOCK_NANOSLEEP=${MCEVAL_HAVE_CLOCK_NANOSLEEP})
