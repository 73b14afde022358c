#pragma once
// Two records the same as the interface reads them, to tell a change from a
// repeat before sending one: members compare by key whatever their order
// (a record's pass-through part keeps the order it arrived in), numbers by
// kind and value.
#include "util/json.h"
#include "util/json_equal.h"
#include "util/record_codec.h"
#include "util/result.h"

namespace qm::record {

template <typename T>
bool interface_equal(const T& a, const T& b) {
  // The codec's own text always parses.
  return json_equal(MUST(json_parse(interface_text(a))), MUST(json_parse(interface_text(b))));
}

}  // namespace qm::record
