#pragma once
// A game holding one finished match's salts: the client's offsets table
// with the salts fields' run, the match's MatchInfo object, a salts cache
// with a failed response, one whose vtable lies outside the image, the
// usable one and another match's, and a second cache whose two matches
// share a metadata salt (no real cache).
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "fake_game/layout.h"
#include "fake_game/scan_objects.h"
#include "reader/memory_scans/match_info.h"
#include "reader/memory_scans/salts.h"

namespace qm::reader {

using fake_game::SaltsNodeValues;

constexpr std::string_view kClientFile = "citadel_gcmessages_client.proto";
constexpr std::uint64_t kMatch = 41'500'001;
constexpr std::size_t kRunAt = 10;  // where the salts fields' run stands in offsets[]
constexpr SaltsOffsets kStatic = {24, 28, 32, 36, 40, 44};

inline fake_game::PlayerOffsets player_offsets() {
  auto at = [](std::string_view field) {
    return *proto_field_offset(ReflectionOverlay{}, "CMsgMatchMetaDataContents.Players", field);
  };
  return {at("account_id"), at("hero_id"), at("team"), at("kills"), at("deaths"), at("assists"), at("net_worth")};
}

inline std::vector<std::uint32_t> entries_with_runs(std::initializer_list<std::pair<std::size_t, std::uint32_t>> runs) {
  return fake_game::offsets_entries(std::vector(runs));
}

struct SaltsScene {
  std::uint64_t client_base = 0;
  std::uint64_t match_info = 0;
  fake_game::PlacedSaltsCache cache;   // nodes of kMatch (and one other match)
  fake_game::PlacedSaltsCache shared;  // two matches with one metadata salt
};

inline fake_game::Layout build_salts_scene(SaltsScene& scene) {
  fake_game::Layout layout;
  scene.client_base = layout.place("client.base");
  auto table = fake_game::offsets_table_place(layout, kClientFile, entries_with_runs({{kRunAt, 24}}));
  layout.name("salts.offsets", table.offsets);
  layout.name("salts.file_name", table.name);
  const std::uint32_t heroes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  scene.match_info = fake_game::match_info_place(layout, {.match_id = kMatch, .players = fake_game::match_players(heroes)},
                                                 player_offsets());
  // A failed response, one whose vtable lies outside the image, then the
  // usable one.
  const SaltsNodeValues nodes[] = {
      {kMatch, {.result = 2, .replay_salt = 5, .metadata_salt = 6, .cluster = 7}},
      {kMatch, {.result = 1, .replay_salt = 50, .metadata_salt = 60, .cluster = 70}, false},
      {kMatch, {.result = 1, .replay_salt = 111, .metadata_salt = 222, .valid_through = 9, .cluster = 333,
                .processing_through = 10}},
      {kMatch + 1, {.result = 1, .replay_salt = 1, .metadata_salt = 2, .cluster = 3}},
  };
  scene.cache = fake_game::salts_cache_place(layout, nodes);
  const SaltsNodeValues shared[] = {
      {42'000'001, {.result = 1, .replay_salt = 1, .metadata_salt = 77, .cluster = 3}},
      {42'000'002, {.result = 1, .replay_salt = 2, .metadata_salt = 77, .cluster = 3}},
  };
  scene.shared = fake_game::salts_cache_place(layout, shared);
  return layout;
}

}  // namespace qm::reader
