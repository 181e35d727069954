# Read by cpack for each package it makes. GIO and SQLite are loaded with dlopen, so
# dpkg-shlibdeps cannot see them in the program; cmake/dlopen-depends asks it about
# a stand-in that needs the same functions, and the answer joins Depends.
if(CPACK_GENERATOR STREQUAL "DEB")
  file(GLOB_RECURSE korvoLibrarySources "${CPACK_KORVO_SOURCE_DIR}/src/*_library_posix.cpp")
  execute_process(
    COMMAND "${CPACK_KORVO_SOURCE_DIR}/cmake/dlopen-depends" "${CPACK_KORVO_CXX}" ${korvoLibrarySources}
    OUTPUT_VARIABLE korvoDlopenDepends
    RESULT_VARIABLE korvoDlopenResult
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT korvoDlopenResult EQUAL 0 OR korvoDlopenDepends STREQUAL "")
    message(FATAL_ERROR "cannot compute the dependencies of the libraries korvo opens at run time")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${korvoDlopenDepends}")
endif()
