# Runs make_png_seeds into OUT_DIR and requires the same files, byte for byte,
# as the committed seeds in COMMITTED_DIR. EMULATOR, if set, runs it (its words
# "|" apart).
file(REMOVE_RECURSE ${OUT_DIR})
file(MAKE_DIRECTORY ${OUT_DIR})
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} ${GENERATOR} ${OUT_DIR} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_png_seeds failed: ${status}")
endif()
file(GLOB made RELATIVE ${OUT_DIR} ${OUT_DIR}/*.png)
file(GLOB committed RELATIVE ${COMMITTED_DIR} ${COMMITTED_DIR}/*.png)
if(NOT made STREQUAL committed)
  message(FATAL_ERROR "seeds made: ${made}; committed: ${committed}; run the regenerate_png_seeds target")
endif()
foreach(name IN LISTS made)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT_DIR}/${name} ${COMMITTED_DIR}/${name}
                  RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${name}: the committed seed differs from make_png_seeds' output; run the regenerate_png_seeds target")
  endif()
endforeach()
list(LENGTH made count)
message(STATUS "${count} PNG seeds match")
