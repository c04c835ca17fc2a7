# velmora_soname(<variable> <library file>): the soname recorded in a shared
# library, for libraries the programs open at their first use rather than
# link (so that they do not load them at start).
function(velmora_soname variable library)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE dynamic RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT dynamic MATCHES "SONAME +([^\n ]+)")
    message(FATAL_ERROR "cannot read the soname of ${library}")
  endif()
  set(${variable} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
