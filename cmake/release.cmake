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

# Its relocations resolved at start and then made read-only, as Debian
# builds its programs.
include(CheckLinkerFlag)
check_linker_flag(CXX "LINKER:-z,relro,-z,now" MCEVAL_LINKS_BIND_NOW)
if(MCEVAL_LINKS_BIND_NOW)
  target_link_options(mceval PRIVATE "LINKER:-z,relro,-z,now")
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

# What Debian asks of a package's documentation: the copyright in its
# machine-readable form (the project's licence and what is linked in), and
# the changelog, gzipped as the man page is.
set(MCEVAL_DEBIAN_DIR ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian)
set(MCEVAL_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(
  OUTPUT ${MCEVAL_CHANGELOG}
  COMMAND ${MCEVAL_GZIP} -9 -n -c ${MCEVAL_DEBIAN_DIR}/changelog > ${MCEVAL_CHANGELOG}
  DEPENDS ${MCEVAL_DEBIAN_DIR}/changelog
  COMMENT "Compressing the changelog")
add_custom_target(package_changelog ALL DEPENDS ${MCEVAL_CHANGELOG})
install(FILES ${MCEVAL_DEBIAN_DIR}/copyright ${MCEVAL_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# make package: build/mceval_<version>_<arch>.deb, a .tar.gz of
# the installed tree and their SHA256SUMS. Both packages are the same bytes
# from the same commit wherever and whenever they are built: times from the
# last commit (cmake/package_config.cmake), members sorted and owned by root
# (the DEB generator does so itself; cmake/package_finish.cmake writes the
# .tar.gz again so), and no build path in the program (the file prefix maps
# at the top).
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_NAME mceval)
set(MCEVAL_MAINTAINER "the mceval authors <mceval@users.noreply.example.org>"
  CACHE STRING "The packages' maintainer, as Debian's control field names one")
set(CPACK_PACKAGE_VENDOR "the mceval authors")
set(CPACK_PACKAGE_CONTACT ${MCEVAL_MAINTAINER})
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

# The package is native in Debian's sense (the project packages itself), so
# its version is the project's, without a Debian revision. Its changelog
# (cmake/debian/changelog) names that version in its top entry, which a
# release test holds against the project's.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Computed from what the program really links against: the C library only.
# A cross build finds the target's C library, and Debian's record of its
# symbols, in the root its libraries came from (tools/target-sysroot).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(CMAKE_CROSSCOMPILING AND MCEVAL_SYSROOT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${MCEVAL_SYSROOT}/lib/${CMAKE_LIBRARY_ARCHITECTURE}
    ${MCEVAL_SYSROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()
# The architecture the program is built for, which is not the build
# machine's when cross-compiling.
find_program(MCEVAL_DPKG_ARCHITECTURE dpkg-architecture)
if(MCEVAL_DPKG_ARCHITECTURE AND CMAKE_CXX_LIBRARY_ARCHITECTURE)
  execute_process(
    COMMAND ${MCEVAL_DPKG_ARCHITECTURE} -t${CMAKE_CXX_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()

set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
set(MCEVAL_DEB_FILE
  ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_NAME}_${PROJECT_VERSION}_${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}.deb)
set(MCEVAL_TGZ_FILE ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.tar.gz)

# What the scripts CPack runs need (CPACK_ variables reach them).
find_program(CPACK_MCEVAL_GIT git)
find_program(CPACK_MCEVAL_DPKG_PARSECHANGELOG dpkg-parsechangelog)
find_program(CPACK_MCEVAL_TAR tar)
set(CPACK_MCEVAL_GZIP ${MCEVAL_GZIP})
set(CPACK_MCEVAL_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
set(CPACK_MCEVAL_CHANGELOG ${MCEVAL_DEBIAN_DIR}/changelog)
set(CPACK_MCEVAL_PACKAGES ${MCEVAL_DEB_FILE} ${MCEVAL_TGZ_FILE})
if(CMAKE_CROSSCOMPILING)
  set(CPACK_MCEVAL_DEB_HOST_ARCH ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
endif()
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/cmake/package_config.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/package_finish.cmake)
include(CPack)
