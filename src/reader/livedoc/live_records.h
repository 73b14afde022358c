#pragma once
// The codecs of the live documents' records, made from the same column
// tables the documents are written by: the interface's types of the `live`
// and `walk_report` payloads are generated from them, and the walk census,
// which goes out seldom, is written by its codec.
#include "reader/live/live_tick.h"
#include "reader/roster/live_snapshot.h"
#include "util/record_codec.h"

namespace qm::reader {

const record::Codec& codec_for(record::Tag<ModifierField>);
const record::Codec& codec_for(record::Tag<NamedValue>);
const record::Codec& codec_for(record::Tag<LiveItem>);
const record::Codec& codec_for(record::Tag<LiveAbility>);
const record::Codec& codec_for(record::Tag<LiveModifier>);
const record::Codec& codec_for(record::Tag<LivePlayer>);
const record::Codec& codec_for(record::Tag<BrawlScore>);
const record::Codec& codec_for(record::Tag<MatchState>);
const record::Codec& codec_for(record::Tag<LiveWalker>);
const record::Codec& codec_for(record::Tag<LiveSnapshot>);
const record::Codec& codec_for(record::Tag<LiveCensus>);

template <typename T>
const record::Codec& codec_for(record::Tag<SharedList<T>>) {
  static const record::WrittenListCodec<SharedList<T>> codec;
  return codec;
}

}  // namespace qm::reader
