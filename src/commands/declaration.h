#pragma once
// What a subsystem's registration says of each command beside its body: the
// subsystem that owns it, how the interface calls it and the names the
// "state not managed" text gives its managed objects. The managed objects
// themselves are the body's parameter types, and their names in the listing
// are read off those types (managed_type_name).
#include <cstddef>
#include <string_view>
#include <vector>

namespace qm::commands {

// How the command is declared to the interface. A Sync or Inline command
// whose body may wait on the game, a scan or the disk at length runs as
// Mode::Blocking, and any command whose body waits on an outside server as
// Mode::Network; the declared word stays as written.
enum class Declared { Sync, Async, Inline };

struct StateSpec {
  std::string_view type;   // the managed object's type name
  std::string_view param;  // the parameter name the rejection text names
};

// The unqualified name of `T` ("GameReader" for qm::reader::GameReader), as
// the compiler spells it: the listing names a managed object by its type, so
// a body's parameter is the only place that names it.
template <typename T>
constexpr std::string_view managed_type_name() {
  std::string_view text = __PRETTY_FUNCTION__;
  const std::size_t start = text.find("T = ") + 4;
  const std::size_t end = text.find_first_of(";]", start);
  std::string_view full = text.substr(start, end - start);
  const std::size_t last = full.rfind("::");
  return last == std::string_view::npos ? full : full.substr(last + 2);
}

// The declaration a registration keeps of its command.
struct CommandDeclaration {
  std::string_view owner;
  Declared declared = Declared::Sync;
  std::vector<StateSpec> states;
};

// "sync", "async" or "inline", as the command table lists the word.
std::string_view declared_name(Declared declared);

}  // namespace qm::commands
