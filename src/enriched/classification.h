#pragma once
// The small vocabulary of the enriched analysis: crowd-control kinds of
// modifier classes, short keys and match names of abilities, and the
// signature debuffs that reveal which enemy hit whom. Every name here is the
// game's own and is compared byte for byte.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm::enriched {

struct CcModifierKind {
  std::string_view modifier_class;
  std::string_view kind;
};

// In this order; several classes share a kind.
inline constexpr std::array<CcModifierKind, 16> CC_MODIFIER_KINDS{{
    {"CCitadel_Modifier_Stunned", "stun"},
    {"CCitadel_Modifier_Silenced", "silence"},
    {"CCitadel_Modifier_Root", "root"},
    {"CCitadel_Modifier_Slow", "slow"},
    {"CCitadel_Modifier_DiminishingSlow", "slow"},
    {"CCitadel_Modifier_Knockdown", "knockdown"},
    {"CCitadel_Modifier_TossUp", "knockup"},
    {"CCitadel_Modifier_Uppercutted", "uppercut"},
    {"CCitadel_Modifier_SleepDagger_Asleep", "sleep"},
    {"CCitadel_Modifier_Familiar_Asleep", "sleep"},
    {"CCitadel_Modifier_Sleep", "sleep"},
    {"CCitadel_Modifier_Glitch", "glitch"},
    {"CCitadel_Modifier_Disarmed", "disarm"},
    {"CCitadel_Modifier_Petrify", "petrify"},
    {"CCitadel_Modifier_LockDown_Debuff", "lockdown"},
    {"CCitadel_Modifier_Warden_CrowdControl_Debuff", "slow"},
}};

struct AbilityShortKey {
  std::string_view ability_class;
  std::string_view short_key;
};

inline constexpr std::array<AbilityShortKey, 11> ABILITY_SHORT_KEYS{{
    {"CCitadel_Ability_LashDownStrike", "groundStrike"},
    {"CCitadel_Ability_Lash_Flog", "flog"},
    {"CCitadel_Ability_Bull_Charge", "charge"},
    {"CAbility_Drifter_ShadowMark", "shadowMark"},
    {"CAbility_Drifter_BloodBlast", "bloodBlast"},
    {"CCitadel_Ability_Necro_ZombieWall", "wall"},
    {"CCitadel_Ability_Necro_HauntingSkull", "ghoul"},
    {"CCitadel_Ability_Hook", "hook"},
    {"CCitadel_Ability_ShivDagger", "dagger"},
    {"CCitadel_Ability_ViperVenom", "venom"},
    {"CCitadel_Ability_Burrow", "burrow"},
}};

// Removed from the front of an ability class, each as often as it repeats,
// in this order.
inline constexpr std::array<std::string_view, 3> ABILITY_PREFIXES{"CCitadel_Ability_", "CAbility_", "CCitadel_"};

struct SignatureDebuff {
  std::string_view key;           // used in metric names
  std::string_view hero_name;     // the caster's display name
  std::string_view ability_name;  // the debuff's source must contain it
  std::string_view debuff_class;  // exact modifier class
  float window;                   // seconds that separate two casts
};

// The row index is part of a debuff's identity: the two "ult" rows stay apart.
inline constexpr std::array<SignatureDebuff, 10> SIGNATURE_DEBUFFS{{
    {"ult", "Lash", "citadel_ability_lash_ultimate", "CCitadel_Modifier_LashGrappleEnemy_Debuff", 5.0F},
    {"hook", "Bebop", "citadel_ability_hook", "CCitadel_Modifier_HookTarget", 3.0F},
    {"flog", "Lash", "ability_lash_flog", "CCitadel_Modifier_Lash_Flog_Debuff", 3.0F},
    {"arrow", "Grey Talon", "ability_guided_arrow", "CCitadel_Modifier_Guiding_Arrow_KillCheck", 3.0F},
    {"ult", "Shiv", "citadel_ability_shiv_killing_blow", "CCitadel_Modifier_Killing_Blow_Glow", 5.0F},
    {"groundStrike", "Lash", "citadel_ability_lash_down_strike", "CCitadel_Modifier_TossUp", 3.0F},
    {"charge", "Abrams", "citadel_ability_bull_charge", "CCitadel_Modifier_Slow", 3.0F},
    {"hunger", "Drifter", "ability_drifter_hunger", "CCitadel_Modifier_Hunger_Target", 3.0F},
    {"intimidate", "Mo & Krill", "ability_intimidate", "CCitadel_Modifier_Intimidated_Debuff", 4.0F},
    {"sleep", "Haze", "ability_sleep_dagger", "CCitadel_Modifier_SleepDagger_Asleep", 3.0F},
}};

// The kind of a crowd-control modifier class; nothing when it is none.
std::optional<std::string_view> cc_kind_of_modifier(std::string_view modifier_class);

// The index of a kind among the distinct kinds (the order of first
// appearance in CC_MODIFIER_KINDS), for tables built per kind.
inline constexpr std::size_t kCcKindCount = 12;
std::size_t cc_kind_index(std::string_view kind);

// Slot 3 is the ultimate and always gives "ult"; may be empty.
std::string ability_short_key(std::int32_t slot, std::string_view ability_class);

// Lower-case ASCII letters and digits of the class after the prefixes.
std::string ability_match_name(std::string_view ability_class);
void ability_match_name_into(std::string_view ability_class, std::string& out);

// Lower-case ASCII letters and digits of the whole text, written into `out`
// so a caller walking many modifiers reuses one buffer.
void modifier_source_normalise_into(std::string_view text, std::string& out);
std::string modifier_source_normalise(std::string_view text);

// An empty needle is contained in every text.
inline bool text_contains(std::string_view text, std::string_view needle) {
  return text.find(needle) != std::string_view::npos;
}

// The rows of SIGNATURE_DEBUFFS whose debuff class is exactly this one, in
// row order.
std::span<const std::uint8_t> signature_rows_for(std::string_view debuff_class);

}  // namespace qm::enriched
