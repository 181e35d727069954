# Included after project() by the release presets (CMAKE_PROJECT_INCLUDE): what ships
# is the same bytes whoever builds it, wherever, whenever (scripts/check-release builds
# it twice in two folders and compares). Archive times come from SOURCE_DATE_EPOCH,
# which scripts/release takes from the last commit.
#
# No build path in a binary: the build folder is named "build" and the sources "."
# (the build folder's map comes last, so it wins where both match), in file names,
# __FILE__ and debug information alike; the Linux program's build ID is a hash over
# all of them. Not for windres, which takes no such option.
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.;-ffile-prefix-map=${CMAKE_BINARY_DIR}=build>")
if(WIN32)
  # No link time in the PE header.
  add_link_options(-Wl,--no-insert-timestamp)
endif()
