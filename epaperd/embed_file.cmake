# cmake -DINPUT=file -DOUTPUT=file.inc -DNAME=kName -P embed_file.cmake
# Writes the input's bytes as `constexpr unsigned char NAME[] = {...};`.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" length)
if(length EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp "constexpr unsigned char ${NAME}[] = {\n${bytes}\n};\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
