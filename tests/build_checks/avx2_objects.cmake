# Fails when an object compiled for AVX2 defines a weak symbol other than
# its own AVX2 forms. Inline functions and templates shared with other files
# are weak: the linker keeps one copy for every caller, and a copy compiled
# for AVX2 would then also run on processors without it.
#
#   cmake -DNM=<nm> -DOBJECTS=<object;...> -P avx2_objects.cmake
set(checked 0)
foreach(object IN LISTS OBJECTS)
  if(NOT object MATCHES "_avx2\\.cpp\\.o(bj)?$")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  execute_process(COMMAND ${NM} -C --defined-only ${object}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${NM} failed on ${object}")
  endif()
  string(REPLACE "\n" ";" lines "${symbols}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* [WVu] (.*)$")
      set(name "${CMAKE_MATCH_1}")
      if(NOT name MATCHES "Avx2Lanes|Float8")
        message(SEND_ERROR "${object} shares code compiled for AVX2: ${name}")
      endif()
    endif()
  endforeach()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "no AVX2 objects among ${OBJECTS}")
endif()
message(STATUS "${checked} AVX2 objects share no code")
