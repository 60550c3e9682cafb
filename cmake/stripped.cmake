# The programs of the installation disk are shipped without their debug information, which
# is most of their size (and would make INSTALL's gauge jump): it is kept apart, as
# distributions keep it, in build/debug/.build-id/<xx>/<rest>.debug, where gdb finds it by
# the program's build id (gdb -iex "set debug-file-directory build/debug"). The symbol table
# stays, for perf and for stack traces. Sanitizer and debug builds keep everything.
set(TOCALIS_DEBUG_DIR "${CMAKE_BINARY_DIR}/debug")
if(TOCALIS_SANITIZE OR CMAKE_BUILD_TYPE STREQUAL "Debug" OR NOT CMAKE_OBJCOPY OR NOT CMAKE_STRIP
   OR NOT CMAKE_READELF)
  set(TOCALIS_SHIP_STRIPPED 0)
else()
  set(TOCALIS_SHIP_STRIPPED 1)
endif()

function(tocalis_ship_stripped target)
  if(NOT TOCALIS_SHIP_STRIPPED)
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:${target}> -DDEBUG_DIR=${TOCALIS_DEBUG_DIR}
            -DOBJCOPY=${CMAKE_OBJCOPY} -DSTRIP=${CMAKE_STRIP} -DREADELF=${CMAKE_READELF}
            -P ${PROJECT_SOURCE_DIR}/cmake/strip-debug.cmake
    VERBATIM)
endfunction()
