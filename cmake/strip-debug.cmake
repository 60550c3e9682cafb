# cmake -DFILE=... -DDEBUG_DIR=... -DOBJCOPY=... -DSTRIP=... -DREADELF=... -P strip-debug.cmake
# Moves FILE's debug information to DEBUG_DIR/.build-id/<xx>/<rest>.debug and strips it.
execute_process(COMMAND ${READELF} -n ${FILE} OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
  message(FATAL_ERROR "${FILE} has no build id")
endif()
set(debug "${DEBUG_DIR}/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug")
get_filename_component(dir "${debug}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
execute_process(COMMAND ${OBJCOPY} --only-keep-debug ${FILE} ${debug} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${STRIP} --strip-debug ${FILE} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${OBJCOPY} --add-gnu-debuglink=${debug} ${FILE}
                COMMAND_ERROR_IS_FATAL ANY)
