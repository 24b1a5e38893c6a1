# Runs fontgen into OUT_DIR and requires every file to equal its committed
# copy in COMMITTED_DIR byte for byte.
file(REMOVE_RECURSE ${OUT_DIR})
execute_process(COMMAND ${FONTGEN} --font-dir ${FONT_DIR} --out-dir ${OUT_DIR} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "fontgen failed: ${status}")
endif()
foreach(name font8 font12 font16 font20 font24)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT_DIR}/${name}.cpp ${COMMITTED_DIR}/${name}.cpp
                  RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${name}.cpp: the committed file differs from fontgen's output; run the regenerate_fonts target")
  endif()
  message(STATUS "${name}.cpp matches")
endforeach()
