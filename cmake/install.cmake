# Installing and packaging.  `cmake --install build --prefix DIR` installs
# the door and the sysop's tool beside it, their man pages zevozivu(1) and
# zevozivu-admin(1), a commented sample door.cfg, the README, the licence
# (as Debian's machine-readable copyright file) and the changelog;
# `cpack -G DEB` in the build directory makes a Debian package of the same
# files.  Tests, benchmarks and mkboard stay in the build tree.
include(GNUInstallDirs)

install(TARGETS zevozivu zevozivu-admin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES doc/door.cfg DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The man page and the changelog go out compressed, as Debian has them;
# without gzip a file is installed as it is, which man and zless read as
# well.  Sets var to the file to install for source.
find_program(ZEVOZIVU_GZIP gzip)
function(compressed_for_install source var)
  if(ZEVOZIVU_GZIP)
    get_filename_component(name ${source} NAME)
    set(compressed ${CMAKE_BINARY_DIR}/${name}.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${ZEVOZIVU_GZIP} -9n -c ${source} > ${compressed}
      DEPENDS ${source} VERBATIM)
    set(${var} ${compressed} PARENT_SCOPE)
  else()
    set(${var} ${source} PARENT_SCOPE)
  endif()
endfunction()
compressed_for_install(${CMAKE_SOURCE_DIR}/doc/zevozivu.1 MAN_PAGE)
compressed_for_install(${CMAKE_SOURCE_DIR}/doc/zevozivu-admin.1 ADMIN_MAN_PAGE)
compressed_for_install(${CMAKE_SOURCE_DIR}/doc/changelog CHANGELOG)
add_custom_target(compressed_docs ALL DEPENDS ${MAN_PAGE} ${ADMIN_MAN_PAGE} ${CHANGELOG})
install(FILES ${MAN_PAGE} ${ADMIN_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})
get_filename_component(ZEVOZIVU_MAN_NAME ${MAN_PAGE} NAME)
get_filename_component(ZEVOZIVU_ADMIN_MAN_NAME ${ADMIN_MAN_PAGE} NAME)
get_filename_component(ZEVOZIVU_CHANGELOG_NAME ${CHANGELOG} NAME)

# The licence in Debian's machine-readable copyright format, written from
# LICENSE: its copyright holder, then the permission text as the licence's
# body, each line indented by a space and an empty line written as " .".
file(READ ${CMAKE_SOURCE_DIR}/LICENSE LICENSE_TEXT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" LICENSE_HOLDER_LINE "${LICENSE_TEXT}")
set(LICENSE_HOLDER "${CMAKE_MATCH_1}")
string(FIND "${LICENSE_TEXT}" "Permission is hereby granted" LICENSE_BODY_START)
string(SUBSTRING "${LICENSE_TEXT}" ${LICENSE_BODY_START} -1 LICENSE_BODY)
string(STRIP "${LICENSE_BODY}" LICENSE_BODY)
string(REPLACE "\n\n" "\n.\n" LICENSE_BODY "${LICENSE_BODY}")
string(REPLACE "\n" "\n " LICENSE_BODY "${LICENSE_BODY}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: zevozivu

Files: *
Copyright: ${LICENSE_HOLDER}
License: Expat
 ${LICENSE_BODY}
" @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package's maintainer.  The default is a placeholder that Debian's
# checks accept; a packager names himself with
# -DZEVOZIVU_MAINTAINER="Name <address>".
set(ZEVOZIVU_MAINTAINER "The zevozivu developers <zevozivu@example.org>" CACHE STRING
  "Maintainer of the Debian package, as \"Name <address>\"")

set(CPACK_PACKAGE_NAME zevozivu)
set(CPACK_PACKAGE_VERSION 1.1.0)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "security level door for RemoteAccess-style BBS boards")
# The extended description, one line of the package's control file a line.
set(CPACK_PACKAGE_DESCRIPTION [[A BBS door for the board's operators: pages through the RemoteAccess 2.x
user file, finds a user by name and gives that user a new security level,
posting a notice into a JAM message base. GB2312 Chinese screen, local
console and caller's line. With zevozivu-admin, the sysop's command-line
tool: checks a board's set-up, makes an empty notice base, lists the
notices in full and changes a level from a script.]])
set(CPACK_PACKAGE_CONTACT "${ZEVOZIVU_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# The library dependencies are read from the binary when dpkg-shlibdeps (in
# dpkg-dev) is there, else named: the programs need only the C library (the
# C++ runtime is linked in).
find_program(ZEVOZIVU_SHLIBDEPS dpkg-shlibdeps)
if(ZEVOZIVU_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
endif()
set(CPACK_GENERATOR DEB)
include(CPack)
