/*
 * Maps the editor's project to and from JSON through one table per type. Reading starts at the
 * project's table and goes down through reel clips to segments and through the mixer to its
 * tracks; writing takes the same tables. Each table is a function-local static, built at the first
 * call and alive until the program ends, so the returned references stay valid.
 */
#include "capture/store/editor_project.h"

#include "util/record_table.h"

namespace qm::capture {

const record::Codec& codec_for(record::Tag<EditorSegment>) {
  static const record::RecordCodec codec("EditorSegment", {
                                                              record::required<&EditorSegment::start>("start"),
                                                              record::required<&EditorSegment::end>("end"),
                                                          });
  return codec;
}

const record::Codec& codec_for(record::Tag<EditorReelClip>) {
  // A clip without "segments" reads as one with an empty list, but one without "clipId" fails,
  // because nothing else ties it to a row.
  static const record::RecordCodec codec("EditorReelClip", {
                                                               record::required<&EditorReelClip::clip_id>("clipId"),
                                                               record::defaulted<&EditorReelClip::segments>("segments"),
                                                           });
  return codec;
}

const record::Codec& codec_for(record::Tag<MixerTrack>) {
  // {"label":"Mic"} alone gives gain 1.0 and muted false, the defaults of the struct; changing
  // those changes how stored projects read.
  static const record::RecordCodec codec("MixerTrack", {
                                                           record::required<&MixerTrack::label>("label"),
                                                           record::defaulted<&MixerTrack::gain>("gain"),
                                                           record::defaulted<&MixerTrack::muted>("muted"),
                                                       });
  return codec;
}

const record::Codec& codec_for(record::Tag<MixerState>) {
  static const record::RecordCodec codec("MixerState", {record::defaulted<&MixerState::tracks>("tracks")});
  return codec;
}

const record::Codec& codec_for(record::Tag<EditorProject>) {
  // Both keys may be missing, so {} is a valid project with no clips and no mixer.
  static const record::RecordCodec codec("EditorProject", {
                                                              record::defaulted<&EditorProject::clips>("clips"),
                                                              record::defaulted<&EditorProject::mixer>("mixer"),
                                                          });
  return codec;
}

// Applies the same limits as the overload for parsed values, so both entrances accept the same
// sizes.
Result<EditorProject> editor_project_from_json(std::string_view text) {
  return record::read<EditorProject>(record::JsonText{text}, kClipRecordLimits);
}

std::string editor_project_to_json(const EditorProject& project) { return record::text(project); }

}  // namespace qm::capture
