#pragma once
// An argument the interface sends as an object and its owner's decoder reads
// (an export's reel): the dispatcher takes the value whole, whatever it
// holds, so what is wrong with it is said in the owner's words, under the
// argument's key. The interface files list it as an object of any members.
#include "util/json.h"
#include "util/record_codec.h"

namespace qm::commands {

struct ObjectArgument {
  Json value;
};

const record::Codec& codec_for(record::Tag<ObjectArgument>);

// Whether `codec` is the one of ObjectArgument: the listing names its kind
// by it, since its shape to every other reader is any JSON value.
bool is_object_argument(const record::Codec& codec);

}  // namespace qm::commands
