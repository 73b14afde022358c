/*
 * Turns the JSON of an export request into an ExportSpec. A first pass counts clips and segments
 * on the parsed JSON and refuses an oversized reel; only then do the tables build the typed value,
 * from the outer request down to segments, track levels and the named choices. Whether the spans
 * and files make a usable export is left to export_spec_validate.
 */
#include "capture/store/export_spec.h"

#include <fmt/format.h>

#include "capture/store/clip_records.h"
#include "util/record_table.h"

namespace qm::capture {

const record::Codec& codec_for(record::Tag<OptimiseLevel>) {
  // The strings are the request's own words for the choices; the enumerators can be renamed
  // freely, the strings cannot without breaking the sender.
  static const record::EnumTable<OptimiseLevel> codec(
      "OptimiseLevel", {{"small", OptimiseLevel::Small}, {"smallest", OptimiseLevel::Smallest}});
  return codec;
}

const record::Codec& codec_for(record::Tag<OptimiseEncoder>) {
  static const record::EnumTable<OptimiseEncoder> codec(
      "OptimiseEncoder", {{"hardware", OptimiseEncoder::Hardware}, {"x264", OptimiseEncoder::X264}});
  return codec;
}

const record::Codec& codec_for(record::Tag<AudioLayout>) {
  static const record::EnumTable<AudioLayout> codec("AudioLayout",
                                                    {{"mix", AudioLayout::Mix}, {"separate", AudioLayout::Separate}});
  return codec;
}

const record::Codec& codec_for(record::Tag<Segment>) {
  // Order of the two times is not checked here: a span with `start` past `end` reads well and is
  // skipped later by export_spec_validate.
  static const record::RecordCodec codec("Segment", {
                                                        record::required<&Segment::start>("start"),
                                                        record::required<&Segment::end>("end"),
                                                    });
  return codec;
}

const record::Codec& codec_for(record::Tag<ExportClip>) {
  // "segments" is the second entry, which export_spec_size_check relies on as place 1 when a clip
  // comes as an array. Moving it means changing that number too.
  static const record::RecordCodec codec("ExportClip", {
                                                           record::required<&ExportClip::file_path>("filePath"),
                                                           record::required<&ExportClip::segments>("segments"),
                                                       });
  return codec;
}

const record::Codec& codec_for(record::Tag<TrackLevel>) {
  static const record::RecordCodec codec("TrackLevel", {
                                                           record::required<&TrackLevel::label>("label"),
                                                           record::defaulted<&TrackLevel::gain>("gain"),
                                                           record::defaulted<&TrackLevel::muted>("muted"),
                                                       });
  return codec;
}

const record::Codec& codec_for(record::Tag<AudioSpec>) {
  static const record::RecordCodec codec("AudioSpec", {
                                                          record::defaulted<&AudioSpec::layout>("layout"),
                                                          record::defaulted<&AudioSpec::tracks>("tracks"),
                                                      });
  return codec;
}

const record::Codec& codec_for(record::Tag<OptimiseSpec>) {
  static const record::RecordCodec codec("OptimiseSpec", {
                                                             record::required<&OptimiseSpec::level>("level"),
                                                             record::defaulted<&OptimiseSpec::encoder>("encoder"),
                                                         });
  return codec;
}

const record::Codec& codec_for(record::Tag<ExportSpec>) {
  // "clips" must stay first, because the size check looks for it at place 0 of a request sent as
  // an array.
  static const record::RecordCodec codec("ExportSpec", {
                                                           record::required<&ExportSpec::clips>("clips"),
                                                           record::required<&ExportSpec::filename>("filename"),
                                                           record::defaulted<&ExportSpec::optimise>("optimise"),
                                                           record::defaulted<&ExportSpec::output_height>("output_height"),
                                                           record::defaulted<&ExportSpec::audio>("audio"),
                                                       });
  return codec;
}

namespace {

// The list under a record's key, or at its place when the record comes as
// an array of its values; null for any other shape (the reader then says
// what is wrong).
const Json* list_of(const Json& record, std::string_view key, std::size_t place) {
  // Both shapes have to be looked at, since the tables above accept both; a check of objects alone
  // would let an array of values past the limit.
  const Json* list = nullptr;
  if (record.is_object()) list = json_member(record, key);
  else if (record.is_array() && record.size() > place) list = &record[place];
  return list && list->is_array() ? list : nullptr;
}

}  // namespace

Result<void> export_spec_size_check(const Json& value) {
  const Json* clips = list_of(value, "clips", 0);
  // No list to count is not an error here: the reader that follows fails on it and names the key.
  if (!clips) return Ok();
  const auto too_many = [] { return Err(fmt::format("a reel holds at most {} segments", kExportSegmentsMax)); };
  // Checked before the loop, so the loop never runs over more than 10000 clips, even when they
  // hold no segments.
  if (clips->size() > kExportSegmentsMax) return too_many();
  std::size_t segments = 0;
  for (const Json& clip : *clips) {
    if (const Json* list = list_of(clip, "segments", 1)) segments += list->size();
    // Tested after each clip to stop early: three clips of 4000 segments give 4000, 8000, then
    // 12000 and a refusal at the third. Exactly 10000 passes.
    if (segments > kExportSegmentsMax) return too_many();
  }
  return Ok();
}

Result<ExportSpec> export_spec_from_json(const Json& value) {
  // Must come before the read, which would otherwise build every clip and segment of a huge
  // request just to refuse it.
  TRY(export_spec_size_check(value));
  return record::read<ExportSpec>(value, kClipRecordLimits);
}

}  // namespace qm::capture
