#pragma once
// What attach and resolution found in the game, as the status reports it:
// where the client module lies and each engine global resolved.
#include <cstdint>
#include <optional>
#include <string>

namespace qm::reader {

// Where "client.dll" lies in the game process.
struct ClientModule {
  std::uint64_t base = 0;
  std::uint64_t size = 0;  // SizeOfImage; 0 when its header could not be read
  bool operator==(const ClientModule&) const = default;
};

// One engine global as resolution found it. `resolved` is true exactly when
// an address was computed; an address outside the module image stays
// resolved and carries a note saying it is suspect, a missing pattern has
// no address and the error text as its note.
struct ResolvedGlobal {
  std::string name;
  std::optional<std::uint64_t> address;
  std::optional<std::string> note;
  bool resolved = false;
  bool operator==(const ResolvedGlobal&) const = default;
};

}  // namespace qm::reader
