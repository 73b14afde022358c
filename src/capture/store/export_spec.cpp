#include "capture/store/export_spec.h"

#include "capture/store/clip_records.h"
#include "util/record_table.h"

namespace qm::capture {

const record::Codec& codec_for(record::Tag<OptimiseLevel>) {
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
  static const record::RecordCodec codec("Segment", {
                                                        record::required<&Segment::start>("start"),
                                                        record::required<&Segment::end>("end"),
                                                    });
  return codec;
}

const record::Codec& codec_for(record::Tag<ExportClip>) {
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
  static const record::RecordCodec codec("ExportSpec", {
                                                           record::required<&ExportSpec::clips>("clips"),
                                                           record::required<&ExportSpec::filename>("filename"),
                                                           record::defaulted<&ExportSpec::optimise>("optimise"),
                                                           record::defaulted<&ExportSpec::output_height>("output_height"),
                                                           record::defaulted<&ExportSpec::audio>("audio"),
                                                       });
  return codec;
}

Result<ExportSpec> export_spec_from_json(const Json& value) {
  return record::read<ExportSpec>(value, kClipRecordLimits);
}

}  // namespace qm::capture
