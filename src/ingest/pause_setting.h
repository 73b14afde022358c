#pragma once
// The setting "ingest_rate_limit_pause": the paused accounts and their
// drains, so a pause survives a restart. One compact JSON object:
// {"<account>":{"paused":true,"drain":[5,6]}, ...}.
#include <map>
#include <string>
#include <string_view>

#include "ingest/ingest_shared.h"
#include "util/record_codec.h"

namespace qm::ingest {

inline constexpr std::string_view kPauseSettingKey = "ingest_rate_limit_pause";

// {"paused", "drain"} in this order; both may be missing.
const record::Codec& codec_for(record::Tag<PauseRecord>);

// The records worth keeping (paused, or with a drain) as the setting's text;
// "{}" when there are none.
std::string pause_setting_text(const std::map<AccountId, PauseRecord>& pauses);

// The records of a stored text. Entries whose key is not an unsigned 32-bit
// decimal (an optional "+") are skipped, and so are entries neither paused
// nor draining. Invalid JSON, a wrong type anywhere or a key given twice
// inside one entry make the whole setting read as empty.
std::map<AccountId, PauseRecord> pause_setting_read(std::string_view text);

}  // namespace qm::ingest
