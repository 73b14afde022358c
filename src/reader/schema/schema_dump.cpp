/*
 * Builds the schema index by going from the schema system to its scopes, from each scope to its
 * class bindings, and from each binding to the field offsets of its class. The scopes are sorted
 * first, and the first one to give a class name keeps it, so the sort decides whose layout wins.
 * One store of class records and one running count of bindings span all scopes. The index built so
 * far is passed into each scope's read, which spares it the layouts already taken.
 */
#include "reader/schema/schema_dump.h"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "diag/log.h"
#include "reader/schema/record_view.h"
#include "reader/schema/schema_class_fields.h"
#include "reader/schema/schema_read.h"
#include "reader/schema/schema_records.h"

namespace qm::reader {
namespace {

namespace sr = schema_records;

constexpr std::string_view kTarget = QM_TARGET("reader::schema");

struct Scope {
  std::uint64_t address = 0;
  std::string name;
};

// A lower rank merges earlier and so wins a shared class name. Scopes with any other name, the
// empty one included, fall between the global types and server.dll, which supplies a class only
// where no scope before it did.
int merge_rank(std::string_view scope_name) {
  if (scope_name == "client.dll") return 0;
  if (scope_name == "!GlobalTypes") return 1;
  if (scope_name == "server.dll") return 3;
  return 2;
}

std::vector<Scope> scopes_discover(MemoryRead& memory, std::uint64_t array, std::int32_t count) {
  std::vector<Scope> scopes;
  for (const auto& address : schema_u64_column_read(memory, array, static_cast<std::size_t>(count), 8, 0)) {
    if (!address || *address == 0) continue;
    // A scope whose name cannot be read still takes part, among the others.
    auto name = memory.read_cstr(*address + sr::kScopeName, sr::kScopeNameMax);
    scopes.push_back({*address, name ? std::move(*name) : std::string()});
  }
  // The sort must be stable: scopes of equal rank keep the order of the engine's array, and that
  // order settles which of them wins a shared name.
  std::stable_sort(scopes.begin(), scopes.end(),
                   [](const Scope& a, const Scope& b) { return merge_rank(a.name) < merge_rank(b.name); });
  return scopes;
}

struct Binding {
  std::uint64_t address = 0;
  SchemaFieldOffsets fields;
};

// The name pointer and the class-info pointer of a binding record, read as
// one piece where possible.
struct BindingRecord {
  std::optional<std::uint64_t> name_address;
  std::optional<std::uint64_t> class_info;
};

BindingRecord binding_record_read(MemoryRead& memory, std::uint64_t binding) {
  // The span runs from the name pointer to the end of the class-info pointer: 0x20 + 8 - 0x8 = 32
  // bytes, with the name at 0 and the class info at 24.
  std::uint8_t bytes[sr::kBindingClassInfo + 8 - sr::kBindingName];
  if (memory.read_into(binding + sr::kBindingName, bytes)) {
    RecordView view(bytes);
    return {view.at<std::uint64_t>(0), view.at<std::uint64_t>(sr::kBindingClassInfo - sr::kBindingName)};
  }
  // Read apart, one pointer can be present without the other. An absent value means unreadable,
  // which differs from a class info of 0 that was read.
  BindingRecord record;
  if (auto name = memory.read_u64(binding + sr::kBindingName)) record.name_address = *name;
  if (auto info = memory.read_u64(binding + sr::kBindingClassInfo)) record.class_info = *info;
  return record;
}

// The classes of one scope; a later binding of a name replaces an earlier
// one within the scope. The layouts of classes that an earlier scope has
// already given are not collected: the merge drops them anyway.
//
// `bindings_seen` counts the bindings of all scopes so far: past the cap on
// classes, a scope is not read.
TextMap<Binding> scope_classes_read(SchemaClassRecords& records, std::uint64_t scope, const SchemaIndex& merged,
                                    std::uint64_t& bindings_seen) {
  MemoryRead& memory = records.memory();
  TextMap<Binding> classes;
  auto count_word = memory.read_u32(scope + sr::kBindingCount);
  auto block = memory.read_u64(scope + sr::kBindingBlock);
  if (!count_word || !block || *block == 0) return classes;
  // The bits above the low 15 are not part of the count: a word of 0x8005 gives 5.
  const std::uint32_t count = *count_word & sr::kBindingCountMask;
  if (count < 1 || !memory.count_within(caps::kSchemaBindings, count)) return classes;
  // The count is added before the test and never taken back, so once the sum has passed the cap,
  // later scopes are refused too, however small they are.
  bindings_seen += count;
  if (!memory.count_within(caps::kSchemaClasses, bindings_seen)) return classes;

  // Slots are 24 bytes apart after a 16-byte start, so the record address of binding 2 lies at
  // block + 64.
  for (const auto& binding :
       schema_u64_column_read(memory, *block + sr::kBindingSlotsStart, count, sr::kBindingSlotStride, 0)) {
    if (!binding || *binding == 0) continue;
    const BindingRecord record = binding_record_read(memory, *binding);
    if (!record.name_address) continue;
    auto name = schema_name_read(memory, *record.name_address, sr::kBindingNameMax);
    // An unreadable class info drops the binding, while one that reads as 0 keeps the class with
    // no fields.
    if (!name || !record.class_info) continue;
    Binding entry{*binding, {}};
    // For a name already merged the entry stays without fields, which does no harm because the
    // caller discards it.
    if (*record.class_info != 0 && !merged.class_fields.contains(*name))
      entry.fields = schema_class_offsets(records, *record.class_info);
    classes.insert_or_assign(std::move(*name), std::move(entry));
  }
  return classes;
}

}  // namespace

ReadResult<SchemaIndex> schema_dump(MemoryRead& memory, std::uint64_t schema_system) {
  if (schema_system == 0) return std::unexpected(ReaderError::schema("schema system pointer is null"));
  auto count = memory.read_i32(schema_system + sr::kScopeCount);
  if (!count) return std::unexpected(std::move(count).error());
  auto array = memory.read_u64(schema_system + sr::kScopeArray);
  if (!array) return std::unexpected(std::move(array).error());
  // The test for a count below 1 comes before the cast, so -1 is refused there and does not reach
  // the cap check as 4294967295.
  if (*array == 0 || *count < 1 || !memory.count_within(caps::kSchemaScopes, static_cast<std::uint32_t>(*count)))
    return std::unexpected(ReaderError::schema(fmt::format("implausible type-scope vector (count={})", *count)));

  const std::vector<Scope> scopes = scopes_discover(memory, *array, *count);
  // These views point into the strings of `scopes`, which must stay unchanged until the line is
  // logged.
  std::vector<std::string_view> names;
  for (const Scope& scope : scopes) names.push_back(scope.name);
  log::info(kTarget, "schema scopes (merge order): {}", fmt::join(names, ", "));

  SchemaIndex index = schema_index_empty();
  SchemaClassRecords records(memory);
  std::uint64_t bindings_seen = 0;
  for (const Scope& scope : scopes) {
    // The scope is read in full before the loop body adds to the index, so the index does not
    // change while that read consults it.
    for (auto& [name, binding] : scope_classes_read(records, scope.address, index, bindings_seen)) {
      if (index.class_fields.contains(name)) continue;  // an earlier scope defined it
      // Both maps gain the name together, which keeps their keys the same. The name is a map key
      // and therefore const, so it is copied into each.
      index.class_bindings.emplace(name, binding.address);
      index.class_fields.emplace(name, std::move(binding.fields));
    }
  }
  return index;
}

}  // namespace qm::reader
