# Installing and packaging.  `cmake --install build --prefix DIR` installs
# the door, its man page zevozivu(1), a commented sample door.cfg and the
# README; `cpack -G DEB` in the build directory makes a Debian package of the
# same files.  Tests, benchmarks and mkboard stay in the build tree.
include(GNUInstallDirs)

install(TARGETS zevozivu RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES doc/door.cfg DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# Man pages go out compressed, as Debian has them; without gzip the page is
# installed as it is, which man reads as well.
find_program(ZEVOZIVU_GZIP gzip)
set(MAN_SOURCE ${CMAKE_SOURCE_DIR}/doc/zevozivu.1)
if(ZEVOZIVU_GZIP)
  set(MAN_PAGE ${CMAKE_BINARY_DIR}/zevozivu.1.gz)
  add_custom_command(OUTPUT ${MAN_PAGE}
    COMMAND ${ZEVOZIVU_GZIP} -9n -c ${MAN_SOURCE} > ${MAN_PAGE}
    DEPENDS ${MAN_SOURCE} VERBATIM)
  add_custom_target(man_page ALL DEPENDS ${MAN_PAGE})
else()
  set(MAN_PAGE ${MAN_SOURCE})
endif()
install(FILES ${MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
get_filename_component(ZEVOZIVU_MAN_NAME ${MAN_PAGE} NAME)

set(CPACK_PACKAGE_NAME zevozivu)
set(CPACK_PACKAGE_VERSION 1.1.0)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "security level door for RemoteAccess-style BBS boards")
set(CPACK_PACKAGE_DESCRIPTION
  "A BBS door for the board's operators: pages through the RemoteAccess 2.x user file, finds a user by name and gives that user a new security level, posting a notice into a JAM message base. GB2312 Chinese screen, local console and caller's line.")
set(CPACK_PACKAGE_CONTACT "zevozivu maintainers <zevozivu@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# The library dependencies are read from the binary when dpkg-shlibdeps (in
# dpkg-dev) is there, else named.
find_program(ZEVOZIVU_SHLIBDEPS dpkg-shlibdeps)
if(ZEVOZIVU_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
set(CPACK_GENERATOR DEB)
include(CPack)
