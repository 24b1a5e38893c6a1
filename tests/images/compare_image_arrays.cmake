# Runs imagegen into OUT and requires the result to equal the committed
# COMMITTED file byte for byte.
get_filename_component(out_dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${out_dir})
file(REMOVE ${OUT})
execute_process(COMMAND ${IMAGEGEN} --font-dir ${FONT_DIR} --out ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "imagegen failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${COMMITTED} RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "image_arrays.cpp: the committed file differs from imagegen's output; run the regenerate_images target")
endif()
message(STATUS "image_arrays.cpp matches")
