#pragma once
// Values in a document of someone else's (a service's, the backend's) that a
// record names only by their kind and keeps as they came: a number stays the
// integer or the float it was written as, an object keeps every member in
// its order. The interface then reads the kind (`number`,
// `Record<string, Json>`) and the text is the one the program was given.
#include "util/json.h"
#include "util/record_codec.h"

namespace qm::record {

// Any JSON number.
struct JsonNumber {
  Json value = 0;
};

// A JSON object of any members.
struct JsonObject {
  Json value = Json::object();
};

const Codec& codec_for(Tag<JsonNumber>);
const Codec& codec_for(Tag<JsonObject>);

}  // namespace qm::record
