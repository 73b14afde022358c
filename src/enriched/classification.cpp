/*
 * Maps the game's class names to the short vocabulary the analysis uses, by linear search through
 * small fixed tables. Ability names lose their prefixes and may then be reduced to lower-case
 * letters and digits, while modifier sources are reduced whole. Signature debuffs go through an
 * index built on first use, since one modifier class can belong to several rows.
 */
#include "enriched/classification.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace qm::enriched {
namespace {

std::string_view strip_prefixes(std::string_view name) {
  // The longer "CCitadel_Ability_" has to be tried before "CCitadel_". "CCitadel_Ability_Hook"
  // becomes "Hook" this way, but the shorter prefix first would leave "Ability_Hook".
  for (std::string_view prefix : ABILITY_PREFIXES) {
    while (name.starts_with(prefix)) {
      name.remove_prefix(prefix.size());
    }
  }
  return name;
}

void keep_lower_alnum(std::string_view text, std::string& out) {
  out.clear();
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      out.push_back(c);
    } else if (c >= 'a' && c <= 'z') {
      out.push_back(c);
    } else if (c >= 'A' && c <= 'Z') {
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    }
  }
}

using RowIndex = std::unordered_map<std::string_view, std::vector<std::uint8_t>>;

RowIndex build_row_index() {
  RowIndex index;
  for (std::size_t i = 0; i < SIGNATURE_DEBUFFS.size(); ++i) {
    // Rows are stored as one byte, so the table must stay within 256 rows. Pushing in table order
    // gives callers the rows in that order.
    index[SIGNATURE_DEBUFFS[i].debuff_class].push_back(static_cast<std::uint8_t>(i));
  }
  return index;
}

}  // namespace

std::optional<std::string_view> cc_kind_of_modifier(std::string_view modifier_class) {
  for (const auto& row : CC_MODIFIER_KINDS) {
    if (row.modifier_class == modifier_class) {
      return row.kind;
    }
  }
  return std::nullopt;
}

std::size_t cc_kind_index(std::string_view kind) {
  std::array<std::string_view, kCcKindCount> seen{};
  std::size_t count = 0;
  for (const auto& row : CC_MODIFIER_KINDS) {
    // Only the first row of a kind advances the count. "slow" is index 3 although two rows carry
    // it in a row, so "knockdown" on the sixth row gets 4. An unknown kind returns kCcKindCount,
    // one past the last valid index.
    if (std::find(seen.begin(), seen.begin() + count, row.kind) == seen.begin() + count) {
      if (row.kind == kind) {
        return count;
      }
      seen[count++] = row.kind;
    }
  }
  return kCcKindCount;
}

std::string ability_short_key(std::int32_t slot, std::string_view ability_class) {
  if (slot == 3) {
    return "ult";
  }
  for (const auto& row : ABILITY_SHORT_KEYS) {
    if (row.ability_class == ability_class) {
      return std::string(row.short_key);
    }
  }
  return std::string(strip_prefixes(ability_class));
}

std::string ability_match_name(std::string_view ability_class) {
  std::string out;
  ability_match_name_into(ability_class, out);
  return out;
}

void ability_match_name_into(std::string_view ability_class, std::string& out) {
  keep_lower_alnum(strip_prefixes(ability_class), out);
}

void modifier_source_normalise_into(std::string_view text, std::string& out) { keep_lower_alnum(text, out); }

std::string modifier_source_normalise(std::string_view text) {
  std::string out;
  keep_lower_alnum(text, out);
  return out;
}

std::span<const std::uint8_t> signature_rows_for(std::string_view debuff_class) {
  // Built once and never changed afterwards, so the returned spans stay valid between calls.
  static const RowIndex index = build_row_index();
  auto it = index.find(debuff_class);
  if (it == index.end()) {
    return {};
  }
  return it->second;
}

}  // namespace qm::enriched
