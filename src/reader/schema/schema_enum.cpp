/*
 * Reads an enum's value width and its enumerators' names from the game, and shortens such names as
 * plain text. The enum-info address found from a type record is what the enumerator search starts
 * from. Nothing is remembered here, so each call that needs the game reads it again.
 */
#include "reader/schema/schema_enum.h"

#include "reader/schema/schema_read.h"
#include "reader/schema/schema_records.h"

namespace qm::reader {
namespace {
namespace sr = schema_records;
}  // namespace

std::optional<SchemaEnumInfo> schema_enum_info_read(MemoryRead& memory, std::uint64_t type_record) {
  auto enum_info = memory.read_u64(type_record + sr::kTypeEnumInfo);
  if (!enum_info || *enum_info == 0) return std::nullopt;
  // A failed read becomes 0 and so takes the default width together with widths above 8; only a
  // missing enum-info pointer makes the result none.
  std::uint8_t width = memory.read_u8(*enum_info + sr::kEnumWidth).value_or(0);
  if (width == 0 || width > sr::kEnumWidthMax) width = sr::kEnumWidthDefault;
  return SchemaEnumInfo{*enum_info, width};
}

std::optional<std::string> schema_enumerator_find(MemoryRead& memory, std::uint64_t enum_info, std::uint64_t value) {
  auto count_word = memory.read_u32(enum_info + sr::kEnumeratorCount);
  auto array = memory.read_u64(enum_info + sr::kEnumeratorArray);
  if (!count_word || !array || *array == 0) return std::nullopt;
  // Only the low half is the count: 0x00030005 gives 5.
  const std::uint32_t count = *count_word & 0xFFFF;
  if (count < 1 || !memory.count_within(caps::kEnumerators, count)) return std::nullopt;

  const auto values = schema_u64_column_read(memory, *array, count, sr::kEnumeratorStride, sr::kEnumeratorValue);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (values[i].value_or(0) != value) continue;
    // The first match ends the search, even when its name cannot be read; a later enumerator of
    // equal value is not tried.
    return schema_name_at(memory, *array + i * sr::kEnumeratorStride + sr::kEnumeratorName, sr::kEnumeratorNameMax);
  }
  return std::nullopt;
}

std::string enum_name_shorten(std::string_view name) {
  if (name.starts_with("k_E")) {
    std::string_view rest = name.substr(3);
    if (std::size_t underscore = rest.find('_'); underscore != std::string_view::npos)
      rest = rest.substr(underscore + 1);
    return std::string(rest);
  }
  // An underscore at 2 or later leaves at least one character between it and the E. E_Bar has it
  // at 1 and stays; EFoo_ has it at 4, but nothing follows, so it stays too.
  const std::size_t underscore = name.find('_');
  if (name.starts_with('E') && underscore != std::string_view::npos && underscore >= 2 &&
      underscore + 1 < name.size())
    return std::string(name.substr(underscore + 1));
  return std::string(name);
}

}  // namespace qm::reader
