#pragma once
// A record that passes on a document of someone else's (the backend's):
// the members its table names are read into the record, every other member
// is kept as it came, and the document is written back in the order its
// members came in, so nothing it held is lost or moved.
//
//   struct Quest { std::string quest_id; std::optional<std::string> title; record::Rest rest; };
//   static const record::RecordCodec codec("Quest", {record::required<&Quest::quest_id>("questId"),
//                                                    record::defaulted<&Quest::title>("title")},
//                                          record::passing_through<&Quest::rest>());
//
// A member that came is written where it came, null included; a member the
// program sets later goes after them, in table order, by the record's own
// rule for an absent one. A record made by the program and never read is
// written in table order. Its interface type says the same: each optional
// member `key?: T | null`, and any other key of any value.
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "util/json.h"
#include "util/record_table.h"

namespace qm::record {

struct Rest {
  static constexpr std::size_t kNotInTable = static_cast<std::size_t>(-1);
  // The document's members in the order they came: a member of the table
  // by its field's index, any other with its key and value.
  struct Member {
    std::size_t field = kNotInTable;
    std::string key;
    Json value;
  };
  std::vector<Member> members;

  // The value of a member the table does not name, or none.
  const Json* find(std::string_view key) const {
    for (const Member& member : members)
      if (member.field == kNotInTable && member.key == key) return &member.value;
    return nullptr;
  }
};

// The options of a record that passes its document on, keeping what its
// table does not name in `Member` (a `Rest`). Such a record has no array form.
template <auto Member>
RecordOptions passing_through(RecordOptions options = {}) {
  using Record = typename member_pointer<decltype(Member)>::record;
  static_assert(std::is_same_v<typename member_pointer<decltype(Member)>::type, Rest>, "the member is a record::Rest");
  options.positional = false;
  options.rest = [](void* record) { return &(static_cast<Record*>(record)->*Member); };
  options.rest_of = [](const void* record) { return &(static_cast<const Record*>(record)->*Member); };
  return options;
}

}  // namespace qm::record
