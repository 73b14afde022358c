/*
 * Defines how a capture status is written out, as one static table that pairs each member with its
 * key.
 */
#include "capture/commands/capture_status_json.h"

#include "util/record_table.h"

namespace qm::capture {

const record::Codec& codec_for(record::Tag<CaptureStatus>) {
  // The option after the list covers the whole codec, not a single pair: an optional member added
  // to the list is written as null when empty, with no further setting. A key is independent of
  // its member's name, so a member can be renamed without readers noticing.
  static const record::RecordCodec codec("CaptureStatus",
                                         {
                                             record::required<&CaptureStatus::running>("running"),
                                             record::required<&CaptureStatus::clip_dir>("clip_dir"),
                                             record::required<&CaptureStatus::last_error>("last_error"),
                                             record::required<&CaptureStatus::encoder>("encoder"),
                                             record::required<&CaptureStatus::hardware_encoder>("hardware_encoder"),
                                             record::required<&CaptureStatus::recording>("recording"),
                                             record::required<&CaptureStatus::mic_testing>("mic_testing"),
                                         },
                                         {.absent = record::Absent::null});
  return codec;
}

}  // namespace qm::capture
