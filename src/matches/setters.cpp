/*
 * Edits stored match records through match_record_update, whose callback changes the JSON and
 * returns whether there is something to store. The salt setters share one rule: a value goes in
 * only where the record's own is blank, as salt_value_blank decides, so the first known salt
 * stays. The status setter overwrites instead.
 */
#include "matches/setters.h"

#include "matches/record_store.h"

namespace qm::matches {
namespace {

// Sets `key` when the record's value is blank; true when it did.
bool fill_blank(Json& record, std::string_view key, const Json& value) {
  auto it = record.find(key);
  if (it == record.end()) {
    record[std::string(key)] = value;
    return true;
  }
  // A key that is present but blank, such as "0" or null, is overwritten in place; a known value
  // ends the call with false.
  if (!salt_value_blank(&*it)) return false;
  *it = value;
  return true;
}

// An absent optional leaves the key alone and counts as no change, so a caller can pass just the
// values it has.
template <typename T>
bool fill_given(Json& record, std::string_view key, const std::optional<T>& value) {
  return value && fill_blank(record, key, Json(*value));
}

}  // namespace

bool salt_value_blank(const Json* value) {
  if (!value || value->is_null()) return true;
  if (value->is_string()) {
    const auto& text = value->get_ref<const std::string&>();
    return text.empty() || text == "0";
  }
  // Numbers parsed without a minus sign are held as unsigned, others may be signed, so both forms
  // of zero are tested. A float matches neither test and falls through to known.
  if (value->is_number_unsigned()) return value->get<std::uint64_t>() == 0;
  if (value->is_number_integer()) return value->get<std::int64_t>() == 0;
  return false;
}

Result<bool> match_record_set_status(store::AppStore& store, std::string_view match_id, std::string_view status) {
  return match_record_update(store, match_id, [&](Json& record) {
    if (record.is_object()) {
      record["status"] = status;
      // Written together with the status so the two cannot disagree: moving from "available" to
      // another status also takes isIngested back to false.
      record["isIngested"] = status == "available";
    }
    return true;
  });
}

Result<bool> match_record_set_salts(store::AppStore& store, std::string_view match_id,
                                    const std::optional<std::string>& cluster_id,
                                    const std::optional<std::string>& metadata_salt) {
  if (!cluster_id && !metadata_salt) return false;
  return match_record_update(store, match_id, [&](Json& record) {
    if (!record.is_object()) return false;
    bool filled = fill_given(record, "clusterId", cluster_id);
    // The fill stands left of the || on purpose. With `filled` first, a cluster id just filled
    // would short-circuit the expression and metadataSalt would never be tried.
    filled = fill_given(record, "metadataSalt", metadata_salt) || filled;
    return filled;
  });
}

Result<bool> match_record_merge_salts(store::AppStore& store, std::string_view match_id, const SaltsUpdate& salts) {
  return match_record_update(store, match_id, [&](Json& record) {
    if (!record.is_object()) return false;
    bool changed = fill_given(record, "clusterId", salts.cluster_id);
    // As above, each fill comes before `changed`, so all five are tried. With clusterId known and
    // replaySalt blank, only the latter is written and the result is true.
    changed = fill_given(record, "metadataSalt", salts.metadata_salt) || changed;
    changed = fill_given(record, "replaySalt", salts.replay_salt) || changed;
    changed = fill_given(record, "validThrough", salts.valid_through) || changed;
    changed = fill_given(record, "processingThrough", salts.processing_through) || changed;
    return changed;
  });
}

}  // namespace qm::matches
