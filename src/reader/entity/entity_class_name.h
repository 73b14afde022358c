#pragma once
// Entity class names, read from the entity's class information and kept in
// a cache keyed by the class information's address: after the first
// sighting of a class, naming an entity costs no read. The game reader owns
// the cache of the game it is attached to.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "reader/memory/memory_read.h"
#include "util/locked.h"

namespace qm::reader {

// A class name shared between the cache and every entry that carries it.
using SharedClassName = std::shared_ptr<const std::string>;

class EntityClassNames {
 public:
  // The class name behind a class-information address, or null. A name
  // that was read but is not a class name (3 to 63 letters, digits and
  // underscores, beginning with C) is remembered as null until the cache is
  // cleared; a read that fails is not remembered and is tried again.
  SharedClassName name(MemoryRead& memory, std::uint64_t class_info);
  // Empties the cache, keeping its capacity: the reader's reset.
  void clear();

 private:
  Locked<std::unordered_map<std::uint64_t, SharedClassName>> names_;  // null: read, not a class name
};

// Whether the class is static world or an effect (environment, fog, light,
// sky, sound, particles, …): what the tick's walk leaves out.
bool entity_class_is_static_world(std::string_view class_name);

inline constexpr std::string_view STATIC_WORLD_PREFIXES[] = {
    "C_Env",   "C_PostProcess", "C_Fog",      "C_Light",      "C_Sky",
    "C_Sun",   "C_Sound",       "C_Snd",      "C_Particle",   "C_Info",
    "C_Func",  "C_Rope",        "C_Point",    "C_World",      "C_PrecipitationBlocker",
    "C_PlayerVisibilityManager", "C_TextureBasedAnimatable", "C_Decal", "C_GradientFog", "C_ColorCorrection",
    "C_Tonemap",
};

}  // namespace qm::reader
