#pragma once
// The `match_enriched` and `match_metadata_cached` events: what a finished
// match gained after its end, as the interface and the application's own
// listeners hear it.
#include <string>

#include "util/event.h"
#include "util/record_codec.h"

namespace qm::matches {

// What a finished match gained.
enum class Enrichment { salts, paths, bans };
const record::Codec& codec_for(record::Tag<Enrichment>);

struct MatchEnriched {
  std::string match_id;
  Enrichment what = Enrichment::salts;
};
const record::Codec& codec_for(record::Tag<MatchEnriched>);

// The match's metadata was captured and cached.
struct MatchMetadataCached {
  std::string match_id;
};
const record::Codec& codec_for(record::Tag<MatchMetadataCached>);

inline constexpr Event<MatchEnriched> kMatchEnrichedEvent{"match_enriched"};
inline constexpr Event<MatchMetadataCached> kMatchMetadataCachedEvent{"match_metadata_cached"};

}  // namespace qm::matches
