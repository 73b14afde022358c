#pragma once
// One argument of a command as the table lists it (command-table.json and
// the interface's command map): its camelCase key, the kind of JSON value it
// takes, and whether it may be left out, read off the body's argument
// record's table.
#include <string_view>
#include <vector>

namespace qm::commands {

enum class ArgType {
  String,
  Bool,
  Number,       // any JSON number (f64)
  I32,
  I64,
  U32,
  U64,
  Any,          // any value, null included, but the key must be present
  Object,       // an object the owner's decoder reads
  StringArray,
  I64Array,
  ObjectArray,  // an array of objects the owner's decoder reads
};

struct ArgSpec {
  std::string_view key;
  ArgType type;
  bool optional = false;
};

// The kind's word in the table ("string", "u64", "object[]", ...).
std::string_view arg_type_name(ArgType type);

}  // namespace qm::commands
