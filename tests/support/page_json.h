#pragma once
// A reply record as the page reads it: the text its codec writes, parsed.
#include "util/json.h"
#include "util/record_codec.h"

namespace qm::test {

template <typename T>
Json page_json(const T& value) {
  return Json::parse(record::interface_text(value));
}

}  // namespace qm::test
