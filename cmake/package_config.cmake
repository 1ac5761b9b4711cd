# Read by cpack before it makes each package (CPACK_PROJECT_CONFIG_FILE).

# Every time in the packages is the last commit's, so that the same commit
# gives the same bytes: SOURCE_DATE_EPOCH, unless the builder set it, from
# git, or from the package's changelog where the sources are not a clone.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "")
  if(CPACK_MCEVAL_GIT)
    execute_process(COMMAND ${CPACK_MCEVAL_GIT} -C ${CPACK_MCEVAL_SOURCE_DIR} log -1 --format=%ct
      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(failed)
      set(epoch "")
    endif()
  endif()
  if(epoch STREQUAL "" AND CPACK_MCEVAL_DPKG_PARSECHANGELOG)
    execute_process(COMMAND ${CPACK_MCEVAL_DPKG_PARSECHANGELOG} -l ${CPACK_MCEVAL_CHANGELOG} -STimestamp
      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "no time for the packages: set SOURCE_DATE_EPOCH")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()

# dpkg-shlibdeps, which computes the .deb's Depends, looks for the libraries
# of the architecture it is told the package is for.
if(CPACK_MCEVAL_DEB_HOST_ARCH)
  set(ENV{DEB_HOST_ARCH} ${CPACK_MCEVAL_DEB_HOST_ARCH})
endif()
