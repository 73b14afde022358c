#pragma once
// The field explorer: an object of a schema class read one level deep,
// each field as a row with its value rendered as text. A field that leads
// further (an embedded or pointed-to object, a resolved handle, a vector)
// carries the node the interface passes back to look one level deeper;
// nothing here follows it on its own, and element lists are never read.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include "util/record_table.h"
#include <vector>

#include <nlohmann/json.hpp>

#include "reader/entity/entity_class_name.h"
#include "reader/memory/memory_read.h"
#include "reader/schema/schema_index.h"

namespace qm::reader {

struct ExplorerNode {
  std::string kind;  // "class" or "vector"
  std::string type_name;
  std::string addr;  // "0x…"
  std::optional<std::uint32_t> count;        // vectors only
  std::optional<std::uint32_t> elem_stride;  // vectors only
  bool operator==(const ExplorerNode&) const = default;
};
// Written with its count and stride null for a class.
const record::Codec& codec_for(record::Tag<ExplorerNode>);

struct ExplorerField {
  std::string name;
  std::string type_name;
  std::string value;
  std::string raw;  // the field's 8 bytes as "0x" and 16 hex digits
  std::string declared_in;
  std::optional<ExplorerNode> node;
  std::uint32_t offset = 0;
};
// The reply of the explorer commands is a list of these, keys in the order
// name, offset, type_name, value, raw, node (null for none), declared_in.
const record::Codec& codec_for(record::Tag<ExplorerField>);

struct ExplorerContext {
  // The address of the game variable holding the entity system's address;
  // none until the reader has resolved it.
  std::optional<std::uint64_t> entity_system;
  MemoryRead& memory;
  const SchemaIndex& schema;
  EntityClassNames& class_names;
};

// Every field of `class_name` (bases included) at `base`, by offset; empty
// for a class the schema does not have.
std::vector<ExplorerField> explorer_node_list(const ExplorerContext& context, std::string_view class_name,
                                              std::uint64_t base);

// The same rows for fields collected once (schema_class_fields_collect), so
// that many objects of one class cost the schema's reads only once.
std::vector<ExplorerField> explorer_rows_at(const ExplorerContext& context, std::span<const SchemaField> fields,
                                            std::uint64_t base);

struct RenderedValue {
  std::string value;
  std::optional<ExplorerNode> node;
  bool operator==(const RenderedValue&) const = default;
};

// The value of the field at `address` whose 8 bytes are `raw`, by its type
// name and type record (0 for none). Never fails: what cannot be read
// renders as its rule's fallback.
RenderedValue explorer_field_render(const ExplorerContext& context, std::uint64_t address, std::uint64_t raw,
                                    std::string_view type_name, std::uint64_t type_record);

ExplorerNode explorer_class_node(std::string_view class_name, std::uint64_t address);

// Four decimals; "nan", "inf", "-inf" for the others.
std::string explorer_float_text(float value);

// The element size of an atomic collection type, 1 to 16,384; 0 for
// anything else.
std::uint32_t schema_collection_elem_size(MemoryRead& memory, std::uint64_t type_record);

// (class name, address) of every entity in list order, or the walk's error.
ReadResult<std::vector<std::pair<std::string, std::uint64_t>>> entity_list_summary(MemoryRead& memory,
                                                                                  EntityClassNames& names,
                                                                                  std::uint64_t entity_system);

}  // namespace qm::reader
