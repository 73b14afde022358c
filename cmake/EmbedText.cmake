# Writes INPUT as a C++ string_view constant NAME into the header OUTPUT.
file(READ ${INPUT} content)
file(WRITE ${OUTPUT} "#pragma once\n#include <string_view>\nnamespace qm::shell {\ninline constexpr std::string_view ${NAME} = R\"QMEMBED(${content})QMEMBED\";\n}\n")
