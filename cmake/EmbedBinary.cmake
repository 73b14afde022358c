# Writes the bytes of INPUT as a std::array<std::uint8_t> constant NAME in
# namespace NAMESPACE into the header OUTPUT.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
  "// Generated from ${INPUT_NAME} by the build; change the picture, not this file.\n"
  "#pragma once\n#include <array>\n#include <cstdint>\n\nnamespace ${NAMESPACE} {\n\n"
  "inline constexpr std::array<std::uint8_t, ${size}> ${NAME}{\n    ${bytes}\n};\n\n}  // namespace ${NAMESPACE}\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
