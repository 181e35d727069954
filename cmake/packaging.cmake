# What `cmake --install` puts where, and what CPack packs: a zip for each Windows
# build, a Debian package for Linux. Every name carries the project's version.
include(GNUInstallDirs)

set(KORVO_MAINTAINER "korvo developers <korvo@example.org>" CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME korvo)
set(CPACK_PACKAGE_VENDOR "korvo developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file, folder, shortcut and registry commands from one command line")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
# Only the program and its documents; nothing a test or benchmark builds. Packing
# does not build everything first either: scripts/release builds what is packed.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};korvo;korvo;/")
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

if(WIN32)
  # The zip opens into one folder named as the archive: the program beside its documents.
  install(TARGETS korvo RUNTIME DESTINATION . COMPONENT korvo)
  install(FILES README.md LICENSE CHANGELOG.md DESTINATION . COMPONENT korvo)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME korvo-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack_post_build.cmake)
  include(CPack)
  return()
endif()

# Debian's layout: the manual page and the change log compressed with gzip -9n, so
# that two builds of one version give the same bytes.
set(KORVO_DOC_OUT ${PROJECT_BINARY_DIR}/doc)
# The manual page and the Debian change log are dated as this version's heading in CHANGELOG.md.
file(READ ${PROJECT_SOURCE_DIR}/CHANGELOG.md KORVO_CHANGELOG)
string(REPLACE "." "\\." KORVO_VERSION_PATTERN "${PROJECT_VERSION}")
if(NOT KORVO_CHANGELOG MATCHES "\n## \\[${KORVO_VERSION_PATTERN}\\] - ([0-9]+-[0-9]+-[0-9]+)")
  message(FATAL_ERROR "CHANGELOG.md has no heading \"## [${PROJECT_VERSION}] - YYYY-MM-DD\"")
endif()
set(KORVO_RELEASE_DATE ${CMAKE_MATCH_1})
configure_file(${PROJECT_SOURCE_DIR}/doc/korvo.1.in ${KORVO_DOC_OUT}/korvo.1 @ONLY)
add_custom_command(
  OUTPUT ${KORVO_DOC_OUT}/korvo.1.gz
  COMMAND gzip -9nc ${KORVO_DOC_OUT}/korvo.1 > ${KORVO_DOC_OUT}/korvo.1.gz
  DEPENDS ${KORVO_DOC_OUT}/korvo.1
  VERBATIM)
add_custom_command(
  OUTPUT ${KORVO_DOC_OUT}/changelog.gz
  COMMAND ${PROJECT_SOURCE_DIR}/cmake/debian-changelog ${PROJECT_VERSION} ${KORVO_RELEASE_DATE} ${KORVO_MAINTAINER}
          ${KORVO_DOC_OUT}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/debian-changelog ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  VERBATIM)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE CHANGELOG.md)
# Debian's copyright file carries LICENSE's text, indented, blank lines as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE KORVO_LICENSE_TEXT)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" KORVO_COPYRIGHT "${KORVO_LICENSE_TEXT}")
set(KORVO_COPYRIGHT "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^MIT License\n\n" "" KORVO_LICENSE_TEXT "${KORVO_LICENSE_TEXT}")
string(STRIP "${KORVO_LICENSE_TEXT}" KORVO_LICENSE_TEXT)
string(REPLACE "\n\n" "\n.\n" KORVO_LICENSE_TEXT "${KORVO_LICENSE_TEXT}")
string(REPLACE "\n" "\n " KORVO_LICENSE_TEXT " ${KORVO_LICENSE_TEXT}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/copyright.in ${KORVO_DOC_OUT}/copyright @ONLY)
add_custom_target(korvo_doc ALL DEPENDS ${KORVO_DOC_OUT}/korvo.1.gz ${KORVO_DOC_OUT}/changelog.gz)

install(TARGETS korvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT korvo)
install(FILES ${KORVO_DOC_OUT}/korvo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT korvo)
install(FILES ${KORVO_DOC_OUT}/copyright ${KORVO_DOC_OUT}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT korvo)

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KORVO_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY; these lines follow it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "korvo is started by another program (an installer, a setup script) with one\n"
    "command line of commands separated by ###: delete files and folders, create\n"
    "folders, move, set attributes, write .lnk and .url shortcuts, write registry\n"
    "values into its own store, and write a line of facts about a file. A failing\n"
    "command is abandoned silently and the next one runs. The same commands run on\n"
    "Windows.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
# The linked libraries come from dpkg-shlibdeps; GIO (/finfo) and SQLite (/reg) are
# opened on first use, so cpack_project.cmake asks the same tool about them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS shared-mime-info)
set(CPACK_KORVO_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_KORVO_CXX ${CMAKE_CXX_COMPILER})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_project.cmake)
include(CPack)
