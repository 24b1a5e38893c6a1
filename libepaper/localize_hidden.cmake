# Makes the hidden, strong symbols of the joined object local, so that only
# the API is global in libepaper.a. Weak hidden symbols (inline functions and
# template instances in COMDAT groups, which a program may hold as well) stay
# as they are: localising them would leave references into groups the linker
# discards for the program's own copy.
#   cmake -DREADELF=readelf -DOBJCOPY=objcopy -DOBJECT=file.o -P localize_hidden.cmake
execute_process(COMMAND ${READELF} -sW ${OBJECT} OUTPUT_VARIABLE table RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${OBJECT}")
endif()
string(REPLACE "\n" ";" rows "${table}")
set(names "")
foreach(row ${rows})
  # Num: Value Size Type Bind Vis Ndx Name
  if(row MATCHES "^ *[0-9]+: [0-9a-f]+ +[0-9]+ [A-Z_]+ +GLOBAL +HIDDEN +([0-9]+) (.+)$")
    string(APPEND names "${CMAKE_MATCH_2}\n")
  endif()
endforeach()
file(WRITE ${OBJECT}.localize "${names}")
execute_process(COMMAND ${OBJCOPY} --localize-symbols=${OBJECT}.localize ${OBJECT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objcopy failed on ${OBJECT}")
endif()
