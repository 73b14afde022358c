/*
 * Maps a clip's score breakdown between its structs and JSON text. One codec per struct names the
 * members; the breakdown's codec reaches the factor and modifier codecs through its two vectors,
 * and the writing and parsing functions at the end go through it. Each codec is a function-local
 * static, built once on the first call and kept until the program ends, so the returned reference
 * stays valid.
 */
#include "capture/store/score_breakdown.h"

#include "capture/store/clip_records.h"
#include "util/record_table.h"

namespace qm::capture {

// The breakdown and its parts are objects only: no array form.
const record::Codec& codec_for(record::Tag<ScoreFactor>) {
  static const record::RecordCodec codec("ScoreFactor",
                                         {
                                             record::required<&ScoreFactor::key>("key"),
                                             record::required<&ScoreFactor::label>("label"),
                                             record::defaulted<&ScoreFactor::detail>("detail"),
                                             record::required<&ScoreFactor::points>("points"),
                                         },
                                         {.positional = false});
  return codec;
}

// Has the shape of a ScoreFactor, except that it carries a floating-point `factor` in place of the
// integer `points`.
const record::Codec& codec_for(record::Tag<ScoreModifier>) {
  static const record::RecordCodec codec("ScoreModifier",
                                         {
                                             record::required<&ScoreModifier::key>("key"),
                                             record::required<&ScoreModifier::label>("label"),
                                             record::defaulted<&ScoreModifier::detail>("detail"),
                                             record::required<&ScoreModifier::factor>("factor"),
                                         },
                                         {.positional = false});
  return codec;
}

// A required member must be present for the read to succeed. A defaulted one may be missing and
// keeps its initial value: text without `modifiers` reads as a breakdown with an empty list.
const record::Codec& codec_for(record::Tag<ScoreBreakdown>) {
  static const record::RecordCodec codec("ScoreBreakdown",
                                         {
                                             record::required<&ScoreBreakdown::factors>("factors"),
                                             record::required<&ScoreBreakdown::base>("base"),
                                             record::required<&ScoreBreakdown::multiplier>("multiplier"),
                                             record::defaulted<&ScoreBreakdown::multiplier_label>("multiplier_label"),
                                             record::defaulted<&ScoreBreakdown::modifiers>("modifiers"),
                                             record::required<&ScoreBreakdown::total>("total"),
                                         },
                                         {.positional = false});
  return codec;
}

void score_breakdown_to_json(const ScoreBreakdown& breakdown, std::string& out) { record::write(out, breakdown); }

// The read runs under the limits shared with the clip records. Its error is dropped here, so a
// caller can't tell one kind of bad text from another.
std::optional<ScoreBreakdown> score_breakdown_parse(std::string_view text) {
  auto breakdown = record::read<ScoreBreakdown>(record::JsonText{text}, kClipRecordLimits);
  if (!breakdown) return std::nullopt;
  return std::move(*breakdown);
}

}  // namespace qm::capture
