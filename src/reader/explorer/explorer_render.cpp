/*
 * Picks the text for one field by trying rules in a fixed order, where the first that applies
 * wins. The type record's category settles arrays and bit fields, then the type's name is matched,
 * then the category is asked again for atomics, embedded classes and enums, and plain hex is the
 * last resort. A rule that returns nothing passes the field on to the next one, and failed reads
 * become 0 or empty text, so no error leaves here. Rules that find something to look into also
 * attach a node with its address.
 */
#include <charconv>

#include <fmt/format.h>

#include "reader/entity/entity_class_name.h"
#include "reader/explorer/explorer.h"
#include "reader/explorer/explorer_values.h"
#include "reader/symbols/rtti_class_name.h"
#include "reader/schema/schema_class_fields.h"
#include "reader/schema/schema_lookups.h"

namespace qm::reader {
namespace {

// Where a type record keeps what the explorer reads.
constexpr std::uint64_t kTypeCategory = 0x18;  // u8
constexpr std::uint64_t kAtomicCategory = 0x19;  // u8
constexpr std::uint64_t kArrayCount = 0x20;      // i32
constexpr std::uint64_t kArrayElemSize = 0x24;   // u32, low 16 bits
constexpr std::uint64_t kArrayElemType = 0x28;   // u64
// The same place as kArrayCount: the category decides what these bytes mean, so it has to be
// checked before either is read.
constexpr std::uint64_t kBitCount = 0x20;        // u32
constexpr std::uint64_t kAtomicSize = 0x2C;      // u32, low 16 bits
constexpr std::uint64_t kAtomicArgument = 0x30;  // u64
constexpr std::uint64_t kCollectionElemSize = 0x40;  // u32, low 16 bits

// kNone lies one above the highest category that category_of lets through. Categories without a
// name here, such as 7, take the default branch in by_category.
enum Category : std::uint8_t { kBitField = 2, kFixedArray = 3, kAtomic = 4, kDeclaredClass = 5, kDeclaredEnum = 6, kNone = 8 };

// Upper limits for one text read, whatever length the type declares: a char[512] is read with a
// limit of 256.
constexpr std::size_t kInlineTextMax = 256;
constexpr std::size_t kStringTextMax = 96;
constexpr std::size_t kPointerTextMax = 192;
constexpr std::uint32_t kElemSizeMax = 16'384;

using Rendered = std::optional<RenderedValue>;

RenderedValue text_only(std::string value) { return {std::move(value), std::nullopt}; }

// A missing record, a failed read and any value from 8 up all become kNone, so callers have one
// case to handle: 9 turns into 8, while 7 stays 7.
std::uint8_t category_of(MemoryRead& memory, std::uint64_t type_record) {
  if (type_record == 0) return kNone;
  const std::uint8_t category = memory.read_u8(type_record + kTypeCategory).value_or(kNone);
  return category >= kNone ? std::uint8_t{kNone} : category;
}

// The template argument of an atomic type with one (atomic categories 1
// to 3); 0 when there is none.
std::uint64_t atomic_argument(MemoryRead& memory, std::uint64_t type_record) {
  if (type_record == 0) return 0;
  const std::uint8_t atomic = memory.read_u8(type_record + kAtomicCategory).value_or(0);
  if (atomic < 1 || atomic > 3) return 0;
  // A failed read gives 0 as well, so callers treat an unreadable argument like a missing one.
  return memory.read_u64(type_record + kAtomicArgument).value_or(0);
}

std::string cstr_or_empty(MemoryRead& memory, std::uint64_t address, std::size_t max_len) {
  // A zero length is reached through a type named "char[0]" and gives empty text without a read.
  if (max_len == 0) return {};
  return memory.read_cstr(address, max_len).value_or(std::string());
}

bool printable_ascii(std::string_view text) {
  // Empty text does not count as printable. Bytes from 0x80 up fail whether char is signed (below
  // 0x20) or unsigned (above 0x7E).
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// No character below 0x20 and none from 0x7F to 0x9F (the text is UTF-8).
bool free_of_controls(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return false;
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return false;
    }
  }
  return true;
}

// Rule 1: a fixed array; nothing when its count or element size is out of range.
Rendered fixed_array(const ExplorerContext& c, std::uint64_t address, std::uint64_t type_record) {
  const std::int32_t count = c.memory.read_i32(type_record + kArrayCount).value_or(0);
  const std::uint32_t size = c.memory.read_u32(type_record + kArrayElemSize).value_or(0) & 0xFFFF;
  // Failed reads arrive here as 0 and are refused with the other bad values; the field then goes
  // on to the rules that work by name.
  if (count < 1 || count > 65'536 || size < 1 || size > kElemSizeMax) return std::nullopt;
  const std::string element = schema_type_name_read(c.memory, c.memory.read_u64(type_record + kArrayElemType).value_or(0));
  const std::size_t text_max = std::min<std::size_t>(count, kInlineTextMax);
  // An array of one char is not taken for text and ends up as a vector with one element.
  if ((element == "char" || element == "char8") && size == 1 && count != 1) {
    return text_only(explorer_quoted(cstr_or_empty(c.memory, address, text_max)));
  }
  // Bytes may be text or plain data, so they are quoted only if the text is not empty and holds no
  // control characters. A uint8[16] that starts with a zero byte falls through to the vector form
  // below.
  if (element == "uint8" && size == 1 && count != 1) {
    const std::string text = cstr_or_empty(c.memory, address, text_max);
    if (!text.empty() && free_of_controls(text)) return text_only(explorer_quoted(text));
  }
  // The elements lie in the object itself, so the node carries the field's own address; in
  // utl_vector it is the address read from the header.
  return RenderedValue{fmt::format("{}[{}] inline", element, count),
                       ExplorerNode{"vector", element, explorer_hex(address), static_cast<std::uint32_t>(count), size}};
}

// Rule 2: the low bits of the field's 8 bytes, unshifted.
RenderedValue bit_field(const ExplorerContext& c, std::uint64_t raw, std::uint64_t type_record) {
  std::uint32_t bits = c.memory.read_u32(type_record + kBitCount).value_or(0);
  std::uint64_t mask = 0;
  // 64 needs its own case, as shifting a 64-bit value by 64 is undefined. With 3 bits the mask is
  // 7, so a raw value of 0x2D shows as 5. Zero or more than 64 bits shows as "bits:0 = 0".
  if (bits == 64) mask = ~0ull;
  else if (bits >= 1 && bits <= 63) mask = (1ull << bits) - 1;
  else bits = 0;
  return text_only(fmt::format("bits:{} = {} (shares byte)", bits, raw & mask));
}

// Rule 3: "char[32]" and the like, by name alone.
Rendered char_array_by_name(const ExplorerContext& c, std::uint64_t address, std::string_view t) {
  const std::size_t open = t.find('[');
  const std::size_t close = t.rfind(']');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  const std::string_view element = t.substr(0, open);
  std::string_view digits = t.substr(open + 1, close - open - 1);
  // from_chars does not accept a leading plus sign, so one is dropped first.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::uint64_t count = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  // The digits must fill the brackets entirely. For "char[4][8]" the outermost brackets enclose
  // "4][8", parsing stops at the first bracket, and the rule does not apply; a count too big for
  // 64 bits is refused too.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (element != "char" && element != "char8") return std::nullopt;
  return text_only(explorer_quoted(cstr_or_empty(c.memory, address, std::min<std::uint64_t>(count, kInlineTextMax))));
}

RenderedValue entity_handle(const ExplorerContext& c, std::uint64_t raw) {
  // A handle is 4 bytes wide; the upper half of the raw value belongs to whatever follows the
  // field.
  const auto handle = static_cast<std::uint32_t>(raw);
  if (handle == 0xFFFFFFFF) return text_only("handle (null)");
  auto unresolved = [&] { return text_only("handle " + explorer_hex(handle)); };
  if (!c.entity_system) return unresolved();
  MemoryRead& m = c.memory;
  const std::uint64_t system = m.read_u64(*c.entity_system).value_or(0);
  if (system == 0) return unresolved();
  // Bits 9 to 14 select one of 64 chunks and the low 9 bits one of its 512 identities, 112 bytes
  // apart. Handle 0x1234 is index 4660, which leads to chunk 9, identity 52.
  const std::uint64_t chunk = m.read_u64(system + 0x10 + 8 * ((handle >> 9) & 0x3F)).value_or(0);
  if (chunk == 0) return unresolved();
  // The low four bits of the chunk pointer are cleared before it is used as an address.
  const std::uint64_t identity = (chunk & ~0xFull) + 0x8 + 112 * (handle & 0x1FF);
  const std::uint64_t entity = m.read_u64(identity).value_or(0);
  const std::uint64_t class_info = m.read_u64(identity + 0x8).value_or(0);
  // Failed reads are 0 and drop out here with other values too small to be used as pointers; the
  // handle is then shown as its number, without a node.
  if (entity < 0x10001 || class_info < 0x10001) return unresolved();
  const SharedClassName name = c.class_names.name(m, class_info);
  if (!name) return unresolved();
  return {fmt::format("→ {} @{}", *name, explorer_hex(entity)), explorer_class_node(*name, entity)};
}

// Rule 6: the vector's header; its elements are never read here.
RenderedValue utl_vector(const ExplorerContext& c, std::uint64_t address, std::string_view t,
                         std::uint64_t type_record) {
  // The count is at the start of the header and the pointer to the elements 8 bytes in.
  const std::int32_t count = c.memory.read_i32(address).value_or(0);
  const std::uint64_t elements = c.memory.read_u64(address + 8).value_or(0);
  std::string element;
  if (const std::uint64_t argument = atomic_argument(c.memory, type_record)) {
    element = schema_type_name_read(c.memory, argument);
  }
  // Without a name from the type record, the text between the first "<" and the last ">" is used,
  // so nested arguments stay whole: "CUtlVector<CHandle<T>>" gives "CHandle<T>".
  if (element.empty()) {
    const std::size_t open = t.find('<');
    const std::size_t close = t.rfind('>');
    if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
      element = std::string(t.substr(open + 1, close - open - 1));
    }
  }
  // Three sources for the element size, each asked only if the one before gave 0: the type record,
  // the table of known names, and the schema's class size.
  std::uint32_t stride = schema_collection_elem_size(c.memory, type_record);
  if (stride == 0) stride = explorer_element_size(element).value_or(0);
  if (stride == 0) stride = schema_class_size(c.schema, c.memory, element).value_or(0);

  RenderedValue out;
  out.value = element.empty()
                  ? fmt::format("[{}] @{} fld@{}", count, explorer_hex(elements), explorer_hex(address))
                  : fmt::format("[{}] {} @{} fld@{}", count, element, explorer_hex(elements), explorer_hex(address));
  // A node is attached only when the elements can be stepped through. A negative or huge count
  // still shows in the text, which helps to spot a header that is not valid, but cannot be opened.
  if (elements != 0 && count >= 0 && count <= 99'999 && stride != 0) {
    out.node = ExplorerNode{"vector", element, explorer_hex(elements), static_cast<std::uint32_t>(count), stride};
  }
  return out;
}

// Types whose 8 bytes are taken as a pointer to text. Those compared by prefix also match with
// template arguments behind the name.
bool string_pointer_type(std::string_view t) {
  return t == "CGlobalSymbol" || t == "CSoundEventName" || t == "CModelMaterialGroupName" ||
         t == "CPanoramaImageName" || t == "CSubclassName" || t.starts_with("CEmbeddedSubclass") ||
         t.starts_with("CResourceName") || t.starts_with("CAnimGraphParamRef") || t.starts_with("CAnimGraph2ParamRef");
}

// The printable text a pointer leads to, if any.
std::optional<std::string> pointed_text(MemoryRead& memory, std::uint64_t pointer) {
  if (!explorer_address_in_range(pointer)) return std::nullopt;
  std::string text = cstr_or_empty(memory, pointer, kPointerTextMax);
  // Unprintable bytes are not shown as text; the caller falls back to the address instead.
  if (!printable_ascii(text)) return std::nullopt;
  return text;
}

RenderedValue resource_handle(const ExplorerContext& c, std::uint64_t raw) {
  if (!explorer_address_in_range(raw)) return text_only("res (null)");
  // Two steps lead to the name: the handle points to a record, and the pointer 8 bytes into that
  // record leads to the text. If either fails, the record's address is shown.
  auto name = c.memory.read_u64(raw + 8);
  if (name) {
    if (auto text = pointed_text(c.memory, *name)) return text_only("res " + explorer_quoted(*text));
  }
  return text_only("res @" + explorer_hex(raw));
}

RenderedValue pointer(const ExplorerContext& c, std::uint64_t raw, std::string_view t) {
  if (!explorer_address_in_range(raw)) return text_only("null");
  // Needs a type name that ends in "*", which the caller has checked; on an empty name the length
  // would wrap around.
  std::string target(t.substr(0, t.size() - 1));
  if (auto runtime = rtti_class_name_read(c.memory, raw)) {
    // The object may be of a more specific class than the field declares. The runtime name
    // replaces the declared one only if the schema has it, because a node for an unknown class
    // would open to an empty list.
    if (*runtime != target && c.schema.class_fields.contains(*runtime)) target = std::move(*runtime);
  }
  std::string value = target.empty() ? "→ " + explorer_hex(raw) : fmt::format("→ {} {}", target, explorer_hex(raw));
  return {std::move(value), explorer_class_node(target, raw)};
}

// Rule 12, by the type record's category.
Rendered by_category(const ExplorerContext& c, std::uint64_t address, std::uint64_t raw, std::string_view t,
                     std::uint64_t type_record) {
  switch (category_of(c.memory, type_record)) {
    case kAtomic: {
      const std::uint32_t size = c.memory.read_u32(type_record + kAtomicSize).value_or(0) & 0xFFFF;
      if (const std::uint64_t argument = atomic_argument(c.memory, type_record)) {
        return text_only(fmt::format("{{{}}} ({}B, T={})", t, size, schema_type_name_read(c.memory, argument)));
      }
      // Cuts off the bytes of neighbouring fields: size 4 keeps the low 32 bits. Size 8 must not
      // reach the shift, which would then be by 64, and a size of 0 or above 8 leaves the raw
      // value whole.
      const std::uint64_t masked = size >= 1 && size <= 7 ? raw & ((1ull << (8 * size)) - 1) : raw;
      return text_only(fmt::format("atomic[{}B] {}", size, explorer_hex(masked)));
    }
    case kDeclaredClass:
      // The object starts at the field itself, so the node takes the field's address and the raw
      // bytes are not used.
      return RenderedValue{"{embedded}", explorer_class_node(t, address)};
    case kDeclaredEnum: {
      auto info = schema_enum_info(c.schema, c.memory, type_record);
      if (!info) return std::nullopt;
      std::uint64_t masked = raw;
      // The neighbours' bytes have to go before the name lookup, or a 1-byte enum of value 2
      // followed by other data would match no name.
      if (info->width == 1) masked &= 0xFF;
      else if (info->width == 2) masked &= 0xFFFF;
      else if (info->width == 4) masked &= 0xFFFFFFFF;
      const auto as_signed = static_cast<std::int64_t>(masked);
      if (auto name = schema_enum_value_name(c.schema, c.memory, info->address, masked)) {
        return text_only(fmt::format("{} ({})", *name, as_signed));
      }
      return text_only(std::to_string(as_signed));
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

ExplorerNode explorer_class_node(std::string_view class_name, std::uint64_t address) {
  return {"class", std::string(class_name), explorer_hex(address), std::nullopt, std::nullopt};
}

std::uint32_t schema_collection_elem_size(MemoryRead& memory, std::uint64_t type_record) {
  if (type_record == 0) return 0;
  auto atomic = memory.read_u8(type_record + kAtomicCategory);
  // Only atomic category 2 is read for an element size. The 0 returned in every other case tells
  // utl_vector to try its next source.
  if (!atomic || *atomic != 2) return 0;
  const std::uint32_t size = memory.read_u32(type_record + kCollectionElemSize).value_or(0) & 0xFFFF;
  return size >= 1 && size <= kElemSizeMax ? size : 0;
}

RenderedValue explorer_field_render(const ExplorerContext& c, std::uint64_t address, std::uint64_t raw,
                                    std::string_view t, std::uint64_t type_record) {
  const std::uint8_t category = category_of(c.memory, type_record);
  // Comes before the scalar rule, which matches by prefix and would show a "uint8[16]" as a single
  // number. An array that is refused moves on to the rules below, whereas a bit field always ends
  // here.
  if (category == kFixedArray) {
    if (auto array = fixed_array(c, address, type_record)) return *array;
  } else if (category == kBitField) {
    return bit_field(c, raw, type_record);
  }
  if (auto chars = char_array_by_name(c, address, t)) return *chars;
  if (auto scalar = explorer_scalar_text(t, raw)) return text_only(std::move(*scalar));
  if (explorer_handle_type(t)) return entity_handle(c, raw);
  if (auto composite = explorer_composite_text(c.memory, t, address, raw)) return text_only(std::move(*composite));
  if (t.find("UtlVector") != std::string_view::npos || t.find("NetworkUtlVectorBase") != std::string_view::npos) {
    return utl_vector(c, address, t, type_record);
  }
  if (t.starts_with("CUtlString") || t.starts_with("CUtlSymbolLarge")) {
    // The field's 8 bytes are themselves the pointer to the text; if it cannot be read, empty
    // quotes are shown.
    return text_only(explorer_quoted(cstr_or_empty(c.memory, raw, kStringTextMax)));
  }
  if (string_pointer_type(t)) {
    if (auto text = pointed_text(c.memory, raw)) return text_only(explorer_quoted(*text));
    return text_only(raw == 0 ? "\"\"" : explorer_hex(raw));
  }
  if (t.starts_with("CStrongHandle") || t.starts_with("CWeakHandle")) return resource_handle(c, raw);
  if (t == "HSCRIPT") return text_only(explorer_address_in_range(raw) ? "script @" + explorer_hex(raw) : "null");
  if (t.ends_with('*')) return pointer(c, raw, t);
  // Placed after the rules by name because it is coarser: an atomic type with an argument gets
  // only its size and that argument here, with no value and no node.
  if (auto rendered = by_category(c, address, raw, t, type_record)) return *rendered;
  // For fields the type record did not settle, the name prefix alone marks an embedded class.
  // Templates and names containing a "*" are left out and end as hex.
  if ((t.starts_with("C_") || t.starts_with("CCitadel") || t.starts_with("Citadel")) &&
      t.find('<') == std::string_view::npos && t.find('*') == std::string_view::npos) {
    return {"{embedded}", explorer_class_node(t, address)};
  }
  return text_only(explorer_hex(raw));
}

}  // namespace qm::reader
