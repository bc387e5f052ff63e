# The rooms inside a library: sub-folders of its include/NAME/ and src/ by concern, in levels. A file
# may include its own level's files and those of the levels below, never a higher level's; rooms that
# share a level stay apart, and no headers include each other round in a circle. The check runs
# before the library compiles, and again whenever one of its files changes, so a wrong include fails
# the build with the file and the rule it breaks.
#
#   linebird_rooms(TARGET linebird_line NAME line
#       LEVELS "LineRandom Nonblocking" "stages/" "codecs/" "state/" "Chain")
#
# Each level lists its rooms ("stages/") and the files at the library's root by name without
# extension ("Chain" for Chain.h and Chain.cpp), lowest level first.
function(linebird_rooms)
    cmake_parse_arguments(arg "" "TARGET;NAME" "LEVELS" ${ARGN})
    file(GLOB_RECURSE files CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/include/*.h" "${CMAKE_CURRENT_SOURCE_DIR}/src/*.h"
        "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp")
    set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${arg_TARGET}_rooms.stamp")
    add_custom_command(OUTPUT "${stamp}"
        COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tools/check-rooms.py"
                "${CMAKE_CURRENT_SOURCE_DIR}" ${arg_NAME} ${arg_LEVELS}
        COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
        DEPENDS ${files} "${PROJECT_SOURCE_DIR}/tools/check-rooms.py"
        COMMENT "Checking the rooms of ${arg_TARGET}"
        VERBATIM)
    add_custom_target(${arg_TARGET}_rooms DEPENDS "${stamp}")
    add_dependencies(${arg_TARGET} ${arg_TARGET}_rooms)
endfunction()
