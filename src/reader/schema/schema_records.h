#pragma once
// Where the engine's schema structures keep what the index reads: byte
// offsets from the start of each record, and the bounds beyond which a
// value read from the game is garbage (the caps on counts are with the
// others in reader/memory/count_caps.h).
#include <cstddef>
#include <cstdint>

namespace qm::reader::schema_records {

// The schema system object.
inline constexpr std::uint64_t kScopeCount = 0x190;  // i32
inline constexpr std::uint64_t kScopeArray = 0x198;  // u64 → scope addresses, 8 bytes each

// A type scope: one per game module and a global one.
inline constexpr std::uint64_t kScopeName = 0x8;  // the name itself, inline
inline constexpr std::size_t kScopeNameMax = 64;
inline constexpr std::uint64_t kBindingCount = 0x472;  // u32, low 15 bits
inline constexpr std::uint32_t kBindingCountMask = 0x7FFF;
inline constexpr std::uint64_t kBindingBlock = 0x478;  // u64
// Binding record i's address lies at block + 16 + 24·i.
inline constexpr std::uint64_t kBindingSlotsStart = 16;
inline constexpr std::size_t kBindingSlotStride = 24;

// A class binding record.
inline constexpr std::uint64_t kBindingName = 0x8;        // u64 → C string
inline constexpr std::uint64_t kBindingClassInfo = 0x20;  // u64, 0: no layout
inline constexpr std::size_t kBindingNameMax = 128;

// A class-info record.
inline constexpr std::uint64_t kClassName = 0x8;  // u64 → C string
inline constexpr std::size_t kClassNameMax = 96;
inline constexpr std::uint64_t kClassSize = 0x18;        // u32
inline constexpr std::uint32_t kClassSizeMax = 0xFFFFF;
inline constexpr std::uint64_t kFieldCount = 0x1C;       // low half of a u32
inline constexpr std::uint64_t kBaseCount = 0x21;        // u8
inline constexpr std::uint32_t kBaseCountMax = 15;
inline constexpr std::uint64_t kFieldArray = 0x28;       // u64 → 32-byte field entries
inline constexpr std::uint64_t kBaseArray = 0x30;        // u64 → 16-byte base entries
// The part of the record from the name pointer to the base array pointer.
inline constexpr std::uint64_t kClassHeaderStart = kClassName;
inline constexpr std::size_t kClassHeaderSize = kBaseArray + 8 - kClassName;

// A field entry.
inline constexpr std::size_t kFieldStride = 32;
inline constexpr std::uint64_t kFieldName = 0x0;  // u64 → C string
inline constexpr std::size_t kFieldNameMax = 128;
inline constexpr std::uint64_t kFieldType = 0x8;     // u64 → type record
inline constexpr std::uint64_t kFieldOffset = 0x10;  // i32
inline constexpr std::size_t kFieldReadSize = kFieldOffset + 4;

// A base entry.
inline constexpr std::size_t kBaseStride = 16;
inline constexpr std::uint64_t kBaseClassInfo = 0x8;  // u64, followed only above kBaseAddressMin
inline constexpr std::uint64_t kBaseAddressMin = 0x10000;
inline constexpr int kBaseDepthMax = 13;  // depths 0 to 12 are walked

// A type record.
inline constexpr std::uint64_t kTypeName = 0x8;  // u64 → C string
inline constexpr std::size_t kTypeNameMax = 96;
inline constexpr std::uint64_t kTypeEnumInfo = 0x20;  // u64 → enum-info record

// An enum-info record.
inline constexpr std::uint64_t kEnumWidth = 0x18;  // u8, 1 to 8, else 4
inline constexpr std::uint8_t kEnumWidthDefault = 4;
inline constexpr std::uint8_t kEnumWidthMax = 8;
inline constexpr std::uint64_t kEnumeratorCount = 0x1C;  // low half of a u32
inline constexpr std::uint64_t kEnumeratorArray = 0x20;  // u64 → 32-byte entries
inline constexpr std::size_t kEnumeratorStride = 32;
inline constexpr std::uint64_t kEnumeratorName = 0x0;   // u64 → C string
inline constexpr std::uint64_t kEnumeratorValue = 0x8;  // u64
inline constexpr std::size_t kEnumeratorNameMax = 128;

}  // namespace qm::reader::schema_records
