# Turns a binary file into a C++ source defining a byte array, so that the
# carried firmware image is part of the program without any resource system.
# HEADER must declare NAMESPACE::SYMBOL.
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DHEADER=<header> -DNAMESPACE=<ns> -DSYMBOL=<name> -DSIZE=<bytes> \
#         -P embed_binary.cmake
file(SIZE ${INPUT} actual)
if(NOT actual EQUAL SIZE)
    message(FATAL_ERROR "${INPUT} is ${actual} bytes, expected ${SIZE}")
endif()
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line.
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
get_filename_component(name ${INPUT} NAME)
file(WRITE ${OUTPUT}
"// Generated at build time from ${name}; do not edit.\n"
"#include \"${HEADER}\"\n\n"
"namespace ${NAMESPACE} {\n"
"const unsigned char ${SYMBOL}[${SIZE}] = {\n${bytes}};\n"
"} // namespace ${NAMESPACE}\n")
