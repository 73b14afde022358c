/*
 * Builds and sends the status event, describes its JSON form, and reads a record's status text.
 */
#include "matches/match_status.h"

#include "util/record_table.h"

namespace qm::matches {

// Only `stage` may be missing; the codec is built once and kept for the life of the process.
const record::Codec& codec_for(record::Tag<MatchStatusChange>) {
  static const record::RecordCodec codec("MatchStatusChange", {
                                                                  record::required<&MatchStatusChange::match_id>(
                                                                      "match_id"),
                                                                  record::required<&MatchStatusChange::status>("status"),
                                                                  record::defaulted<&MatchStatusChange::stage>("stage"),
                                                              });
  return codec;
}

// Copies the texts into the event, so the caller's views need not outlive the call.
void match_status_emit(const shell::EventSender<MatchStatusChange>& send, std::string_view match_id,
                       std::string_view status, std::optional<std::string_view> stage) {
  MatchStatusChange change{std::string(match_id), std::string(status), std::nullopt};
  if (stage) change.stage.emplace(*stage);
  send(change);
}

// A record without a status text counts as freshly played.
std::string match_record_status_text(const Json& record) {
  return json_string(record, "status").value_or("played");
}

}  // namespace qm::matches
