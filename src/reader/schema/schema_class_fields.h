#pragma once
// The fields of a class as its layout has them: its own fields first, then
// those of its bases, depth first, a name taken once (a derived class's
// field hides the base's of the same name).
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "reader/memory/memory_read.h"
#include "reader/schema/schema_index.h"

namespace qm::reader {

// One field as its class declares it; only fields with a valid name and an
// offset that is not negative are kept.
struct SchemaOwnField {
  std::string name;
  std::int32_t offset = 0;
  std::uint64_t type_address = 0;
};

// What a class-info record holds of the class itself.
struct SchemaClassRecord {
  std::uint64_t name_address = 0;  // 0 when unreadable
  std::vector<SchemaOwnField> fields;  // in array order
  std::vector<std::uint64_t> bases;    // class-info addresses of the bases worth following, in order
};

// The class's own fields and its bases. The field array and the base
// array are read as one block each; where a block cannot be read, its
// entries are read one by one.
SchemaClassRecord schema_class_fields_read(MemoryRead& memory, std::uint64_t class_info);

// Class records by class-info address, each read from the game once. A
// schema walk keeps one of these for all its classes: base classes are
// shared by thousands of derived ones.
class SchemaClassRecords {
 public:
  explicit SchemaClassRecords(MemoryRead& memory) : memory_(memory) {}
  const SchemaClassRecord& get(std::uint64_t class_info);
  MemoryRead& memory() { return memory_; }

 private:
  MemoryRead& memory_;
  std::unordered_map<std::uint64_t, SchemaClassRecord> records_;
  std::uint64_t fields_read_ = 0;
};

// Field name → offset of the class at `class_info` with its bases.
SchemaFieldOffsets schema_class_offsets(SchemaClassRecords& records, std::uint64_t class_info);

// Every field of the class at `class_info` with its bases, sorted by offset
// (stably: among equal offsets, the derived class's fields first). Reads
// the game on every call.
std::vector<SchemaField> schema_class_fields_collect(MemoryRead& memory, std::uint64_t class_info);

// The class name at a class-info record, and the type name at a type
// record; the empty text when unreadable or not a valid name.
std::string schema_class_name_read(MemoryRead& memory, std::uint64_t class_info);
std::string schema_type_name_read(MemoryRead& memory, std::uint64_t type_record);

}  // namespace qm::reader
