# Run by cpack after it has written the packages (CPACK_POST_BUILD_SCRIPTS): each zip is
# rewritten with fixed times, owners and order (cmake/reproducible-zip). The Debian
# package needs nothing here: CPack dates it by SOURCE_DATE_EPOCH and gives it root's owners.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.zip$")
    execute_process(COMMAND python3 "${CMAKE_CURRENT_LIST_DIR}/reproducible-zip" "${package}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "cannot rewrite ${package} reproducibly")
    endif()
  endif()
endforeach()
