# What a user installs: the program with its C++ runtime linked in, the man
# page, the README and the licence, and the packages CPack makes of them.

# The program loads nothing at start-up but the C library: the C++ runtime is
# linked in where the toolchain can (GCC's and Clang's with libstdc++), unless
# MCEVAL_STATIC_RUNTIME is off.
if(MCEVAL_STATIC_RUNTIME)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -static-libstdc++ MCEVAL_LINKS_STATIC_LIBSTDCXX)
  check_linker_flag(CXX -static-libgcc MCEVAL_LINKS_STATIC_LIBGCC)
  foreach(program mceval mceval_fastpause)
    if(TARGET ${program} AND MCEVAL_LINKS_STATIC_LIBSTDCXX)
      target_link_options(${program} PRIVATE -static-libstdc++)
    endif()
    if(TARGET ${program} AND MCEVAL_LINKS_STATIC_LIBGCC)
      target_link_options(${program} PRIVATE -static-libgcc)
    endif()
  endforeach()
endif()

include(GNUInstallDirs)

# The man page, with the version filled in, and gzipped as installed man
# pages are (-n: no name or time stamp, so that the same page gives the same
# bytes).
set(MCEVAL_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/mceval.1)
configure_file(doc/mceval.1.in ${MCEVAL_MAN_PAGE} @ONLY)
find_program(MCEVAL_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${MCEVAL_MAN_PAGE}.gz
  COMMAND ${MCEVAL_GZIP} -9 -n -c ${MCEVAL_MAN_PAGE} > ${MCEVAL_MAN_PAGE}.gz
  DEPENDS ${MCEVAL_MAN_PAGE}
  COMMENT "Compressing the man page")
add_custom_target(man_page ALL DEPENDS ${MCEVAL_MAN_PAGE}.gz)
install(FILES ${MCEVAL_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# make package: build/mceval_<version>_<arch>.deb and a .tar.gz of the
# installed tree.
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_NAME mceval)
set(CPACK_PACKAGE_VENDOR "the mceval authors")
set(CPACK_PACKAGE_CONTACT "the mceval authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "handling and stability evaluation for a motorcycle test team")
# Wrapped by hand: the package's extended description keeps its lines.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "After a run on the test course the rider answers five yes/no questions on"
  "a full-screen Japanese console: handlebar shimmy, a bank that cannot be"
  "held, unease when braking, sway under hard acceleration and handlebar"
  "vibration that grows at high speed. A fixed table of 32 rules turns the"
  "answers into one advice screen naming the part group most likely at fault"
  "and what to measure, adjust or test again. A second screen shows the"
  "symptom-versus-part table the rules rest on.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Computed from what the program really links against: the C library only.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
include(CPack)
