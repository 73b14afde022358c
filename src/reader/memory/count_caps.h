#pragma once
// The most of each thing the reader takes from the game's memory. A count
// read from the game decides how much is allocated and how often a loop
// turns, so it is checked against its cap first: a count past its cap is
// garbage or a process posing as the game, never a real match. Each cap
// lies far above what a real match holds, so a game that grows a little
// still fits.
#include <cstdint>
#include <string>
#include <string_view>

namespace qm::reader {

struct CountCap {
  std::uint8_t id;        // below 64; each cap is logged once per attach by it
  std::string_view what;  // "player controllers"
  std::uint64_t max;
};

namespace caps {

// Entities of the roster's classes in one walk: a match has twelve players,
// four teams, a handful of walkers; spectators and bots add tens at most.
inline constexpr CountCap kPlayerControllers{0, "player controllers", 64};
inline constexpr CountCap kPlayerPawns{1, "player pawns", 64};
inline constexpr CountCap kTeams{2, "teams", 16};
inline constexpr CountCap kWalkers{3, "walkers", 64};
inline constexpr CountCap kPlayerStatEntities{4, "player stat entities", 64};
// The controllers one team lists.
inline constexpr CountCap kTeamControllers{5, "team controllers", 64};
// Objectives or creeps of one walk: a match has a few hundred alive.
inline constexpr CountCap kRoleEntities{6, "objective and creep entities", 4096};
// Distinct entity classes remembered for one attach: a build has about a
// thousand.
inline constexpr CountCap kEntityClasses{7, "entity classes", 16384};

// Lists of one player or one entity.
inline constexpr CountCap kModifiers{8, "modifiers of one entity", 512};
inline constexpr CountCap kItems{9, "items of one player", 128};
inline constexpr CountCap kPlayerDataEntries{10, "entries of one player data list", 256};
inline constexpr CountCap kAbilities{11, "abilities of one player", 64};
inline constexpr CountCap kTrackedStats{12, "tracked stats of one player", 512};
inline constexpr CountCap kFogEntries{13, "minimap entries", 4096};

// The engine schema: a build has a few dozen scopes, some thousands of
// classes in its largest scope and a few hundred thousand fields in all.
inline constexpr CountCap kSchemaScopes{14, "schema scopes", 64};
inline constexpr CountCap kSchemaBindings{15, "classes of one schema scope", 20000};
inline constexpr CountCap kSchemaClasses{16, "schema classes", 65536};
inline constexpr CountCap kSchemaClassFields{17, "fields of one schema class", 1024};
inline constexpr CountCap kSchemaFields{18, "schema fields", 1u << 20};
inline constexpr CountCap kEnumerators{19, "enumerators of one enum", 4096};

// Strings and repeated fields of the game's resident protobuf messages.
inline constexpr CountCap kProtoStringBytes{20, "bytes of one message string", 1u << 20};
inline constexpr CountCap kRepeatedElements{21, "elements of one repeated field", 100000};

}  // namespace caps

// "player controllers: 30012, past the cap of 64"
std::string count_cap_text(const CountCap& cap, std::uint64_t seen);

}  // namespace qm::reader
