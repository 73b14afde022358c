/*
 * Reduces match records to the few facts the ingestion page shows, by two routes that fill the
 * same `RecordFields`: `fields_of` looks members up in a parsed record, while `RecordFieldsReader`
 * picks them out of the text as parser callbacks arrive. `add_entry` then turns the fields into a
 * map entry, so the rules for ids, defaults and the winner exist once. For stored texts the quick
 * scanner is tried first, and the full parser takes over when it gives up. A member added to one
 * route has to be added to the other, or the same record gives different entries.
 */
#include "ingest/tracker_entries.h"

#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "ingest/plain_json_scan.h"
#include "util/decimal.h"

namespace qm::ingest {
namespace {

constexpr std::array<std::string_view, 7> kStageKeys = {"quillmarshIngested", "pathsOk",  "bansOk",
                                                        "deadlockIngested",   "saltsSent", "bansSent",
                                                        "needsHistoryOpen"};
// Position of "needsHistoryOpen" in the list above; it must move with the key, since `add_entry`
// reads that flag by index.
constexpr std::size_t kNeedsHistoryOpen = 6;

// The members of a record the page reads, each as its type allows: a member
// of another type reads as missing. Filled from a parsed record or, for the
// whole table at once, straight from the stored text.
struct RecordFields {
  std::optional<std::string> match_id;  // a text `matchId`
  std::optional<std::string> status;
  std::array<std::optional<bool>, kStageKeys.size()> stages;
  std::optional<double> mvp_score;
  std::optional<double> global_rank;
  std::optional<double> average_rank;
  bool brawl_present = false;  // `brawlScore` given and not null
  std::optional<std::int64_t> brawl_mine;
  std::optional<std::int64_t> brawl_theirs;
  std::optional<bool> amber_hand_won;
  bool summary_object = false;
  std::optional<std::int64_t> team_id;
};

std::optional<std::int64_t> signed_integer(const Json* value) {
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  // A value above the signed maximum, such as 9223372036854775808, counts as missing; converting
  // it would give a negative number.
  if (value->is_number_unsigned() &&
      value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return std::nullopt;
  return value->get<std::int64_t>();
}

std::optional<double> number_of(const Json& record, std::string_view key) {
  const Json* value = json_member(record, key);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

RecordFields fields_of(const Json& record) {
  RecordFields fields;
  fields.match_id = json_string(record, "matchId");
  fields.status = json_string(record, "status");
  for (std::size_t i = 0; i < kStageKeys.size(); ++i) fields.stages[i] = json_bool(record, kStageKeys[i]);
  fields.mvp_score = number_of(record, "mvpScore");
  fields.global_rank = number_of(record, "globalRank");
  fields.average_rank = number_of(record, "averageRank");
  // Presence is noted apart from the scores, because a non-null `brawlScore` with unusable scores
  // still rules out the team comparison in `won_of`.
  if (const Json* brawl = json_member(record, "brawlScore"); brawl != nullptr && !brawl->is_null()) {
    fields.brawl_present = true;
    fields.brawl_mine = signed_integer(json_member(*brawl, "mine"));
    fields.brawl_theirs = signed_integer(json_member(*brawl, "theirs"));
  }
  fields.amber_hand_won = json_bool(record, "amberHandWon");
  if (const Json* summary = json_member(record, "summary"); summary != nullptr && summary->is_object()) {
    fields.summary_object = true;
    fields.team_id = signed_integer(json_member(*summary, "teamId"));
  }
  return fields;
}

// A brawl decides by its score; otherwise the side that won and ours.
std::optional<bool> won_of(const RecordFields& f) {
  if (f.brawl_present) {
    // A tie or a missing score leaves the result open instead of falling back to the team fields.
    if (!f.brawl_mine || !f.brawl_theirs || *f.brawl_mine == *f.brawl_theirs) return std::nullopt;
    return *f.brawl_mine > *f.brawl_theirs;
  }
  // An empty `team_id` differs from both 2 and 3, so it ends here too. With team 3 and
  // `amber_hand_won` false the result is true; with team 2 it is false.
  if (!f.amber_hand_won || !f.summary_object || (f.team_id != 2 && f.team_id != 3)) return std::nullopt;
  return *f.amber_hand_won ? *f.team_id == 2 : *f.team_id == 3;
}

void add_entry(TrackerEntries& entries, const RecordFields& f) {
  if (!f.match_id) return;
  auto id = parse_unsigned_decimal(*f.match_id);
  if (!id) return;
  IngestTrackerEntry entry;
  entry.status = f.status.value_or("");
  entry.stages = Json::object();
  // The seven keys are written whatever the record holds, so a missing flag shows as false.
  for (std::size_t i = 0; i < kStageKeys.size(); ++i) entry.stages[std::string(kStageKeys[i])] = f.stages[i].value_or(false);
  entry.needs_history_open = f.stages[kNeedsHistoryOpen].value_or(false);
  if (f.mvp_score && *f.mvp_score != 0) entry.mvp_score = f.mvp_score;
  if (f.global_rank) entry.global_rank = saturating_int64(*f.global_rank);
  if (f.average_rank) entry.average_rank = saturating_int64(*f.average_rank);
  entry.won = won_of(f);
  entries.insert_or_assign(*id, std::move(entry));
}

// Reads the fields out of a record's text as the parser meets them, without
// building the record: the table holds thousands, and the page needs a
// dozen members of each. A member given twice counts with its last value,
// as in a parsed record.
class RecordFieldsReader final : public nlohmann::json_sax<Json> {
 public:
  explicit RecordFieldsReader(RecordFields& fields) : f_(fields) {}

  bool null() override { return scalar(Scalar::Null); }
  bool boolean(bool value) override {
    bool_ = value;
    return scalar(Scalar::Bool);
  }
  bool number_integer(number_integer_t value) override {
    integer_ = value;
    number_ = static_cast<double>(value);
    return scalar(Scalar::Integer);
  }
  // A value beyond the signed range is passed on as Float: the rank and score members still get it
  // through `number_`, while the integer members see it as missing, as `signed_integer` does.
  bool number_unsigned(number_unsigned_t value) override {
    const bool fits = value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    integer_ = static_cast<std::int64_t>(value);
    number_ = static_cast<double>(value);
    return scalar(fits ? Scalar::Integer : Scalar::Float);
  }
  bool number_float(number_float_t value, const string_t&) override {
    number_ = value;
    return scalar(Scalar::Float);
  }
  bool string(string_t& value) override {
    // Borrowed from the parser for this callback; `top_value` copies the text before `scalar`
    // returns.
    string_ = &value;
    return scalar(Scalar::String);
  }
  bool binary(binary_t&) override { return scalar(Scalar::Other); }
  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& key) override {
    // Depth 1 is inside the record and depth 2 inside one of its members; deeper keys are of no
    // use and are not kept.
    if (depth_ == 1) top_key_ = key;
    else if (depth_ == 2) inner_key_ = key;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  bool top_is_object() const { return top_object_; }

 private:
  enum class Scalar { Null, Bool, Integer, Float, String, Other };

  // Routes a value by where it stands. At depth 2 a value counts only inside a `brawlScore` or
  // `summary` object, and values further down fall through unread; returning true keeps the parse
  // going.
  bool scalar(Scalar kind) {
    if (depth_ == 1) top_value(kind);
    else if (depth_ == 2 && in_brawl_) brawl_value(kind);
    else if (depth_ == 2 && in_summary_ && inner_key_ == "teamId")
      f_.team_id = kind == Scalar::Integer ? std::optional(integer_) : std::nullopt;
    return true;
  }

  // A known key with a value of the wrong type is set to empty rather than skipped, so
  // `"status":"a"` followed by `"status":5` ends with no status, as the last one counts.
  void top_value(Scalar kind) {
    const std::string_view key = top_key_;
    auto number = [&] { return kind == Scalar::Integer || kind == Scalar::Float ? std::optional(number_) : std::nullopt; };
    if (key == "matchId") f_.match_id = kind == Scalar::String ? std::optional(*string_) : std::nullopt;
    else if (key == "status") f_.status = kind == Scalar::String ? std::optional(*string_) : std::nullopt;
    else if (key == "mvpScore") f_.mvp_score = number();
    else if (key == "globalRank") f_.global_rank = number();
    else if (key == "averageRank") f_.average_rank = number();
    else if (key == "amberHandWon") f_.amber_hand_won = kind == Scalar::Bool ? std::optional(bool_) : std::nullopt;
    else if (key == "brawlScore") set_brawl(kind != Scalar::Null);
    else if (key == "summary") set_summary(false);
    else
      for (std::size_t i = 0; i < kStageKeys.size(); ++i)
        if (key == kStageKeys[i]) f_.stages[i] = kind == Scalar::Bool ? std::optional(bool_) : std::nullopt;
  }

  void brawl_value(Scalar kind) {
    const std::optional<std::int64_t> value = kind == Scalar::Integer ? std::optional(integer_) : std::nullopt;
    if (inner_key_ == "mine") f_.brawl_mine = value;
    else if (inner_key_ == "theirs") f_.brawl_theirs = value;
  }

  // Clears both scores so none survives from an earlier `brawlScore`: after {"mine":2,"theirs":1}
  // a second {"mine":3} leaves `theirs` missing and no winner.
  void set_brawl(bool present) {
    f_.brawl_present = present;
    f_.brawl_mine.reset();
    f_.brawl_theirs.reset();
  }
  void set_summary(bool object) {
    f_.summary_object = object;
    f_.team_id.reset();
  }

  bool open(bool object) {
    if (depth_ == 0) {
      top_object_ = object;
      if (!object) return false;  // not a record: nothing to read
    } else if (depth_ == 1) {
      // A container member replaces what an earlier member of the key gave.
      top_value(Scalar::Other);
      if (top_key_ == "brawlScore") set_brawl(true);
      // `top_value` has just marked the summary as no object; an object corrects that here, an
      // array does not.
      if (top_key_ == "summary") set_summary(object);
      in_brawl_ = object && top_key_ == "brawlScore";
      in_summary_ = object && top_key_ == "summary";
      inner_key_.clear();
    } else if (depth_ == 2) {
      // Runs before the depth grows, so `"mine":[1]` clears `mine`, and the 1 at depth 3 is
      // ignored.
      scalar(Scalar::Other);  // a container where a number was looked for
    }
    ++depth_;
    return true;
  }
  bool close() {
    if (--depth_ == 1) in_brawl_ = in_summary_ = false;
    return true;
  }

  RecordFields& f_;
  int depth_ = 0;
  bool top_object_ = false;
  bool in_brawl_ = false;
  bool in_summary_ = false;
  std::string top_key_;
  std::string inner_key_;
  bool bool_ = false;
  std::int64_t integer_ = 0;
  double number_ = 0;
  const std::string* string_ = nullptr;
};

}  // namespace

std::int64_t saturating_int64(double value) {
  if (std::isnan(value)) return 0;
  // The literal rounds to 2^63 as a double, the first value that does not fit, so `>=` keeps it
  // from the cast, whose result would be undefined.
  if (value >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

TrackerEntries ingest_tracker_entries_load(const std::vector<Json>& records) {
  TrackerEntries entries;
  entries.reserve(records.size());
  for (const Json& record : records)
    if (record.is_object()) add_entry(entries, fields_of(record));
  return entries;
}

std::optional<TrackerEntries> ingest_tracker_entries_from_texts(
    const std::function<bool(const std::function<void(std::string_view)>&)>& each_text) {
  TrackerEntries entries;
  const bool read = each_text([&](std::string_view text) {
    RecordFields fields;
    bool parsed = false;
    bool is_object = false;
    {
      RecordFieldsReader reader(fields);
      const PlainScan scan = PlainJsonScanner(text, reader).run();
      // Stopped is final and is not parsed again: the reader halts the scan just when the text
      // opens with an array, which is no record.
      if (scan != PlainScan::NotPlain) {
        parsed = scan == PlainScan::Parsed;
        is_object = reader.top_is_object();
      } else {
        // The scanner may have filled some fields before it gave up, and its reader's depth is
        // left partway, so both start afresh.
        fields = RecordFields{};
        RecordFieldsReader full(fields);
        parsed = Json::sax_parse(text, &full);
        is_object = full.top_is_object();
      }
    }
    // Text that does not parse, or is no object, is no record.
    if (parsed && is_object) add_entry(entries, fields);
  });
  if (!read) return std::nullopt;
  return entries;
}

TrackerEntries ingest_tracker_entries_read(store::AppStore& store) {
  auto entries = ingest_tracker_entries_from_texts([&](const std::function<void(std::string_view)>& each) {
    bool texts_only = true;
    auto stepped = store.query_each("SELECT data FROM match_history", {}, [&](const store::Row& row) {
      const std::string* text = row[0].text();
      if (text == nullptr) return texts_only = false;  // the query as a whole fails
      each(*text);
      return true;
    });
    // `texts_only` turns a row without text into a failure whatever the stopped query reports, so
    // a partial table is not returned.
    return stepped && texts_only;
  });
  return entries ? std::move(*entries) : TrackerEntries{};
}

}  // namespace qm::ingest
