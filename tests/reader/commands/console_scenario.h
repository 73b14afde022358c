#pragma once
// The fake game the developer console is tried on: two player pawns (one
// with two modifiers, one without), the entities the modifiers name, two
// tracked-stats entities (100 stats and a count of 600), two entities of
// one class whose address texts sort apart from their numbers, vectors of
// embedded and of plain elements, a run of float bits, 64 counted bytes,
// and classes whose names, field names and types the schema search finds.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fake_game/code_globals.h"
#include "fake_game/entity_system.h"
#include "fake_game/layout.h"
#include "fake_game/live_schema.h"
#include "fake_game/modifier_objects.h"
#include "fake_game/schema_system.h"

namespace qm::reader::test {

inline constexpr std::uint64_t kHeapRw = 0x2'0000'0000;      // every word holds its own address
inline constexpr std::uint64_t kHeapGap = 0x2'0004'0000;     // nothing there can be read
inline constexpr std::uint64_t kLowEntity = 0x9'0000, kHighEntity = 0x10'0000;
inline constexpr std::uint32_t kUnknownToken = 0x2A;
inline constexpr std::uint32_t kElemFields = 8, kElemStride = 0x20;
inline constexpr std::uint32_t kManyFields = 600;

struct ConsoleScene {
  std::uint64_t pawn = 0, bare_pawn = 0, trooper = 0, ability = 0;
  std::uint64_t stats100 = 0, stats600 = 0;
  std::uint64_t elements = 0;  // three C_ConsoleElem: all fields set, all zero, all set
  std::uint64_t pointers = 0;  // two pointers to the first two elements
  std::uint64_t floats = 0;    // 8-byte slots holding 1.5, nan, inf, -inf
  std::uint64_t bytes = 0;     // the bytes 0 to 63
};

inline fake_game::Layout console_scenario(ConsoleScene& s) {
  namespace l = fake_game::live_layout;
  using Builder = fake_game::SchemaBuilder;
  fake_game::Layout layout;
  {
    fake_game::EntitySystemBuilder entities(layout);
    s.pawn = entities.add(1, "C_CitadelPlayerPawn", l::kEntitySize);
    s.bare_pawn = entities.add(2, "C_CitadelPlayerPawn", l::kEntitySize);
    s.trooper = entities.add(3, "C_NPC_Trooper", l::kEntitySize);
    s.ability = entities.add(4, "CCitadel_Ability_Dash", l::kEntitySize);
    s.stats100 = entities.add(5, l::kTrackedStatsClass, l::kEntitySize);
    s.stats600 = entities.add(6, l::kTrackedStatsClass, l::kEntitySize);
    const std::uint64_t sorted = entities.class_info("C_Sorted");
    entities.identity(10, kLowEntity, sorted);
    entities.identity(11, kHighEntity, sorted);
  }

  const std::uint64_t plain = fake_game::modifier_class(layout, ".?AVCModifier_Plain@@");
  const std::uint64_t mods[] = {
      fake_game::modifier_object(layout, plain, {.serial = 1, .duration = 12.0f}),
      fake_game::modifier_object(layout, plain,
                                 {.serial = 2, .duration = 2.5f, .caster = fake_game::entity_handle(3),
                                  .ability = fake_game::entity_handle(4), .subclass = kUnknownToken, .stacks = 3,
                                  .max_stacks = 5, .disabled = true}),
  };
  fake_game::entity_modifier_property(layout, s.pawn, fake_game::modifier_property(layout, mods));

  // 100 stats, 56 bytes apart: ids 0, 1, 2, … (0 has no name), values 7 + i.
  const std::uint64_t stats = layout.alloc(100 * 56);
  for (std::uint32_t i = 0; i < 100; ++i) {
    layout.put<std::uint32_t>(stats + i * 56 + 48, i == 0 ? 0 : kUnknownToken);
    layout.put<std::int32_t>(stats + i * 56 + 52, static_cast<std::int32_t>(7 + i));
  }
  layout.put<std::int32_t>(s.stats100 + l::kTrackedStatsSlot, 3);
  layout.put<std::int32_t>(s.stats100 + l::kTrackedStats, 100);
  layout.put<std::uint64_t>(s.stats100 + l::kTrackedStats + 8, stats);
  layout.put<std::int32_t>(s.stats600 + l::kTrackedStatsSlot, 4);
  layout.put<std::int32_t>(s.stats600 + l::kTrackedStats, 600);
  layout.put<std::uint64_t>(s.stats600 + l::kTrackedStats + 8, stats);

  s.elements = layout.alloc(3 * kElemStride);
  for (std::uint32_t field = 0; field < kElemFields; ++field) {
    layout.put<std::int32_t>(s.elements + field * 4, static_cast<std::int32_t>(field + 1));
    layout.put<std::int32_t>(s.elements + 2 * kElemStride + field * 4, static_cast<std::int32_t>(field + 11));
  }
  s.pointers = layout.alloc(16);
  layout.put<std::uint64_t>(s.pointers, s.elements);
  layout.put<std::uint64_t>(s.pointers + 8, s.elements + kElemStride);
  s.floats = layout.alloc(32);
  const float floats[] = {1.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity()};
  for (int i = 0; i < 4; ++i) layout.put<float>(s.floats + 8 * i, floats[i]);
  s.bytes = layout.alloc(64);
  for (std::uint8_t i = 0; i < 64; ++i) layout.put<std::uint8_t>(s.bytes + i, i);

  Builder b(layout);
  std::vector<std::uint64_t> bindings = fake_game::live_schema_bindings(b);
  bindings.push_back(b.binding("CModifier_Plain", b.class_info({"CModifier_Plain", 0x78})));
  const std::uint64_t int32 = b.type("int32");
  Builder::ClassInfo elem{"C_ConsoleElem", kElemStride};
  for (std::uint32_t field = 0; field < kElemFields; ++field)
    elem.fields.push_back({fmt::format("m_n{}", field), static_cast<std::int32_t>(field * 4), int32});
  bindings.push_back(b.binding("C_ConsoleElem", b.class_info(elem)));
  // The search's classes: "zq" is in no other name of the schema.
  bindings.push_back(b.binding("ZqTwo", b.class_info({"ZqTwo", 8, {{"m_zq", 0, int32}}})));
  bindings.push_back(b.binding("CZqAlpha", b.class_info({"CZqAlpha", 0x40,
                                                         {{"m_zqLonger", 0, int32},
                                                          {"m_zqBoth", 8, b.type("CZqBothType")},
                                                          {"m_other", 16, b.type("CZqThing")},
                                                          {"m_another", 24, b.type("CUtlVector< CZqThing >")}}})));
  bindings.push_back(b.binding("AZqFirst", b.class_info({"AZqFirst", 8, {{"m_zqLonger", 0, int32},
                                                                          {"m_late", 4, b.type("CZqThing")}}})));
  bindings.push_back(b.binding("ZQUPPER", b.class_info({"ZQUPPER", 8})));
  Builder::ClassInfo many{"CYyMany", 8 * kManyFields};
  for (std::uint32_t field = 0; field < kManyFields; ++field)
    many.fields.push_back({fmt::format("m_yy{:03}", field), static_cast<std::int32_t>(field * 8), int32});
  bindings.push_back(b.binding("CYyMany", b.class_info(many)));
  const std::uint64_t scopes[] = {b.scope("client.dll", bindings)};
  fake_game::global_with_pattern(layout, fake_game::kSchemaSystemPattern, b.system(scopes));
  return layout;
}

}  // namespace qm::reader::test
