/*
 * Maps an argument kind to the word that the command table prints for it, through a plain switch
 * with no state.
 */
#include "commands/arg_spec.h"

namespace qm::commands {

std::string_view arg_type_name(ArgType type) {
  switch (type) {
    case ArgType::String: return "string";
    case ArgType::Bool: return "boolean";
    case ArgType::Number: return "number";
    case ArgType::I32: return "i32";
    case ArgType::I64: return "i64";
    case ArgType::U32: return "u32";
    case ArgType::U64: return "u64";
    case ArgType::Any: return "any";
    case ArgType::Object: return "object";
    case ArgType::StringArray: return "string[]";
    case ArgType::I64Array: return "i64[]";
    case ArgType::ObjectArray: return "object[]";
  }
  // Reached only by a value outside the enumerators, as each of them returns above.
  return "any";
}

}  // namespace qm::commands
