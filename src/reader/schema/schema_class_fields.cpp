#include "reader/schema/schema_class_fields.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "reader/schema/record_view.h"
#include "reader/schema/schema_read.h"
#include "reader/schema/schema_records.h"

namespace qm::reader {
namespace {

namespace sr = schema_records;

struct ClassHeader {
  std::uint64_t name_address = 0;
  std::optional<std::uint32_t> field_count;
  std::optional<std::uint64_t> field_array;
  std::uint8_t base_count = 0;
  std::uint64_t base_array = 0;
};

// The header in one read; where that fails, value by value, each failure
// counting as the walk counts it.
ClassHeader class_header_read(MemoryRead& memory, std::uint64_t class_info) {
  ClassHeader header;
  std::uint8_t bytes[sr::kClassHeaderSize];
  auto at = [](std::uint64_t field) { return field - sr::kClassHeaderStart; };
  if (memory.read_into(class_info + sr::kClassHeaderStart, bytes)) {
    RecordView view(bytes);
    header.name_address = view.at<std::uint64_t>(at(sr::kClassName));
    header.field_count = view.at<std::uint32_t>(at(sr::kFieldCount)) & 0xFFFF;
    header.field_array = view.at<std::uint64_t>(at(sr::kFieldArray));
    header.base_count = view.at<std::uint8_t>(at(sr::kBaseCount));
    header.base_array = view.at<std::uint64_t>(at(sr::kBaseArray));
    return header;
  }
  header.name_address = memory.read_u64(class_info + sr::kClassName).value_or(0);
  if (auto count = memory.read_u32(class_info + sr::kFieldCount)) header.field_count = *count & 0xFFFF;
  if (auto array = memory.read_u64(class_info + sr::kFieldArray)) header.field_array = *array;
  header.base_count = memory.read_u8(class_info + sr::kBaseCount).value_or(0);
  header.base_array = memory.read_u64(class_info + sr::kBaseArray).value_or(0);
  return header;
}

struct FieldEntry {
  std::optional<std::uint64_t> name_address;
  std::uint64_t type_address = 0;
  std::int32_t offset = -1;
};

std::vector<FieldEntry> field_entries_read(MemoryRead& memory, std::uint64_t array, std::uint32_t count) {
  std::vector<FieldEntry> entries(count);
  if (auto block = memory.read_bytes(array, (count - 1) * sr::kFieldStride + sr::kFieldReadSize)) {
    RecordView view(*block);
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::size_t entry = k * sr::kFieldStride;
      entries[k].name_address = view.at<std::uint64_t>(entry + sr::kFieldName);
      entries[k].type_address = view.at<std::uint64_t>(entry + sr::kFieldType);
      entries[k].offset = view.at<std::int32_t>(entry + sr::kFieldOffset);
    }
    return entries;
  }
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::uint64_t entry = array + k * sr::kFieldStride;
    if (auto name = memory.read_u64(entry + sr::kFieldName)) entries[k].name_address = *name;
    entries[k].offset = memory.read_i32(entry + sr::kFieldOffset).value_or(-1);
    entries[k].type_address = memory.read_u64(entry + sr::kFieldType).value_or(0);
  }
  return entries;
}

// Walks the class and its bases depth first; `take` sees every kept field
// with the record that declares it, in walk order.
//
// A class whose walk has completed at some depth is not walked again at
// that depth or deeper: every name below it is taken by then, so the walk
// would add nothing. This keeps bases that garbage made cyclic (a class
// listing itself fifteen times) from multiplying the walk.
template <typename Records, typename Take>
class FieldsWalk {
 public:
  FieldsWalk(Records& records, Take& take) : records_(records), take_(take) {}

  void walk(std::uint64_t class_info, int depth) {
    if (depth >= sr::kBaseDepthMax || class_info == 0) return;
    auto done = std::find_if(done_.begin(), done_.end(), [&](const auto& d) { return d.first == class_info; });
    if (done != done_.end() && done->second <= depth) return;
    const SchemaClassRecord& record = records_.get(class_info);
    for (const SchemaOwnField& field : record.fields) take_(field, record);
    for (std::uint64_t base : record.bases) walk(base, depth + 1);
    done = std::find_if(done_.begin(), done_.end(), [&](const auto& d) { return d.first == class_info; });
    if (done == done_.end()) done_.emplace_back(class_info, depth);
    else done->second = std::min(done->second, depth);
  }

 private:
  Records& records_;
  Take& take_;
  // Class-info address → shallowest completed depth. A walk meets a few
  // dozen classes at most, so a list is quicker than a map.
  std::vector<std::pair<std::uint64_t, int>> done_;
};

template <typename Records, typename Take>
void fields_walk(Records& records, std::uint64_t class_info, Take& take) {
  FieldsWalk<Records, Take>(records, take).walk(class_info, 0);
}

}  // namespace

SchemaClassRecord schema_class_fields_read(MemoryRead& memory, std::uint64_t class_info) {
  SchemaClassRecord record;
  const ClassHeader header = class_header_read(memory, class_info);
  record.name_address = header.name_address;

  if (header.field_count && header.field_array && *header.field_array != 0 && *header.field_count >= 1 &&
      memory.count_within(caps::kSchemaClassFields, *header.field_count)) {
    for (const FieldEntry& entry : field_entries_read(memory, *header.field_array, *header.field_count)) {
      if (!entry.name_address || entry.offset < 0) continue;
      auto name = schema_name_read(memory, *entry.name_address, sr::kFieldNameMax);
      if (!name) continue;
      record.fields.push_back({std::move(*name), entry.offset, entry.type_address});
    }
  }

  if (header.base_count >= 1 && header.base_count <= sr::kBaseCountMax && header.base_array != 0) {
    for (const auto& base :
         schema_u64_column_read(memory, header.base_array, header.base_count, sr::kBaseStride, sr::kBaseClassInfo))
      if (base && *base > sr::kBaseAddressMin) record.bases.push_back(*base);
  }
  return record;
}

const SchemaClassRecord& SchemaClassRecords::get(std::uint64_t class_info) {
  static const SchemaClassRecord kNotRead;
  auto it = records_.find(class_info);
  if (it != records_.end()) return it->second;
  // Past a cap the walk reads no more classes; those it read stay.
  if (!memory_.count_within(caps::kSchemaClasses, records_.size() + 1) ||
      !memory_.count_within(caps::kSchemaFields, fields_read_))
    return kNotRead;
  it = records_.emplace(class_info, schema_class_fields_read(memory_, class_info)).first;
  fields_read_ += it->second.fields.size();
  return it->second;
}

SchemaFieldOffsets schema_class_offsets(SchemaClassRecords& records, std::uint64_t class_info) {
  SchemaFieldOffsets offsets;
  auto take = [&](const SchemaOwnField& field, const SchemaClassRecord&) {
    offsets.try_emplace(field.name, field.offset);  // the first of a name wins
  };
  fields_walk(records, class_info, take);
  return offsets;
}

std::vector<SchemaField> schema_class_fields_collect(MemoryRead& memory, std::uint64_t class_info) {
  // Within one call a base reached twice (a diamond) is read once, and so
  // is a type shared by many fields.
  SchemaClassRecords records(memory);
  std::unordered_map<std::uint64_t, std::string> declaring_names;
  std::unordered_map<std::uint64_t, std::string> type_names;
  auto declaring_name = [&](const SchemaClassRecord& record) -> const std::string& {
    auto [it, added] = declaring_names.try_emplace(record.name_address);
    if (added && record.name_address != 0)
      it->second = schema_name_read(memory, record.name_address, sr::kClassNameMax).value_or("");
    return it->second;
  };
  auto type_name = [&](std::uint64_t type) -> const std::string& {
    auto [it, added] = type_names.try_emplace(type);
    if (added) it->second = schema_type_name_read(memory, type);
    return it->second;
  };

  std::vector<SchemaField> fields;
  std::unordered_set<std::string_view> seen;
  auto take = [&](const SchemaOwnField& field, const SchemaClassRecord& record) {
    if (!seen.insert(field.name).second) return;
    fields.push_back({field.name, type_name(field.type_address), declaring_name(record), field.type_address,
                      field.offset});
  };
  fields_walk(records, class_info, take);
  std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
  return fields;
}

std::string schema_class_name_read(MemoryRead& memory, std::uint64_t class_info) {
  return schema_name_at(memory, class_info + sr::kClassName, sr::kClassNameMax).value_or("");
}

std::string schema_type_name_read(MemoryRead& memory, std::uint64_t type_record) {
  if (type_record == 0) return {};
  return schema_name_at(memory, type_record + sr::kTypeName, sr::kTypeNameMax).value_or("");
}

}  // namespace qm::reader
