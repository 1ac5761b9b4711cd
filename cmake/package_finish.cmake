# Run by cpack after it has made a package (CPACK_POST_BUILD_SCRIPTS), once
# for each generator.

# CPack's archive lists members in the order the directory gives them, with
# the builder's owner and the modes their umask gave: the .tar.gz is written
# again from the same tree, members sorted, owned by root, readable by all,
# every time SOURCE_DATE_EPOCH's, and gzip without a name or time of its own.
if(CPACK_GENERATOR STREQUAL "TGZ")
  foreach(file IN LISTS CPACK_PACKAGE_FILES)
    if(file MATCHES "\\.tar\\.gz$")
      execute_process(
        COMMAND ${CPACK_MCEVAL_TAR} --sort=name --owner=0 --group=0 --numeric-owner --mode=u+rwX,go=rX
          --mtime=@$ENV{SOURCE_DATE_EPOCH} --format=gnu -cf ${file}.tar -C ${CPACK_TEMPORARY_DIRECTORY}/..
          ${CPACK_PACKAGE_FILE_NAME}
        COMMAND_ERROR_IS_FATAL ANY)
      execute_process(COMMAND ${CPACK_MCEVAL_GZIP} -9 -n -f ${file}.tar COMMAND_ERROR_IS_FATAL ANY)
      file(RENAME ${file}.tar.gz ${file})
    endif()
  endforeach()
endif()

# SHA256SUMS beside the packages, for sha256sum -c, as sha256sum writes it.
# cpack moves a package there after this script, so the one just made is
# read where it was made, the others where they are.
set(sums "")
foreach(package IN LISTS CPACK_MCEVAL_PACKAGES)
  get_filename_component(name ${package} NAME)
  get_filename_component(directory ${package} DIRECTORY)
  set(made ${package})
  foreach(file IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(file_name ${file} NAME)
    if(file_name STREQUAL name)
      set(made ${file})
    endif()
  endforeach()
  if(EXISTS ${made})
    file(SHA256 ${made} sum)
    string(APPEND sums "${sum}  ${name}\n")
  endif()
endforeach()
file(WRITE ${directory}/SHA256SUMS ${sums})
