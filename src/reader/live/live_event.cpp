/*
 * Pairs each LiveEvent member with the key it travels under, in the struct's order, and hands the
 * table out as one shared codec.
 */
#include "reader/live/live_event.h"

#include "util/record_table.h"

namespace qm::reader {

const record::Codec& codec_for(record::Tag<LiveEvent>) {
  // A function-local static is built once, on the first call, even with several threads calling,
  // and the returned reference stays good afterwards. A member added to LiveEvent needs a row here
  // as well, since the codec knows only the members listed.
  static const record::RecordCodec codec("LiveEvent",
                                         {
                                             record::required<&LiveEvent::seq>("seq"),
                                             record::required<&LiveEvent::kind>("kind"),
                                             record::required<&LiveEvent::match_id>("match_id"),
                                             record::required<&LiveEvent::clock>("clock"),
                                             record::required<&LiveEvent::slot>("slot"),
                                             record::required<&LiveEvent::other_slot>("other_slot"),
                                             record::required<&LiveEvent::detail>("detail"),
                                         },
                                         {.positional = false, .absent = record::Absent::null});
  return codec;
}

}  // namespace qm::reader
