# Writes a C++ source that holds files as byte arrays, so that the tests carry their fixtures with them and find
# them the same way natively and under Wine: cmake -DOUTPUT=x.cpp -DFUNCTION=name -DFILES="a;b" -P embed_files.cmake
set(entries "")
set(arrays "")
set(index 0)
foreach(file IN LISTS FILES)
    get_filename_component(name ${file} NAME_WE)
    file(READ ${file} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND arrays "constexpr unsigned char file_${index}[] = {${bytes}0};\n")
    file(SIZE ${file} size)
    string(APPEND entries "    {\"${name}\", file_${index}, ${size}},\n")
    math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}.new "// Generated from the files it holds; do not edit.\n#include \"embedded_files.h\"\n\nnamespace {\n"
     "${arrays}constexpr embedded_file files[] = {\n${entries}};\n} // namespace\n\n"
     "std::span<const embedded_file> ${FUNCTION}() { return files; }\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
