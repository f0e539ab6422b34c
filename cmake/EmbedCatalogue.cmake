# cmake -DINPUT=<file.mo> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -P EmbedCatalogue.cmake
# Writes a C++ source that holds the compiled catalogue's bytes as
# `quarnel::<SYMBOL>[]` and `quarnel::<SYMBOL>Size`.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.new"
"// Generated from the message catalogue at build time; do not edit.\n"
"#include <cstddef>\n\n"
"namespace quarnel {\n"
"extern const unsigned char ${SYMBOL}[];\n"
"extern const std::size_t ${SYMBOL}Size;\n"
"const unsigned char ${SYMBOL}[] = {\n${bytes}0};\n"
"const std::size_t ${SYMBOL}Size = ${size};\n"
"}  // namespace quarnel\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
