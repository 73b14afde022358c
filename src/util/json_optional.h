#pragma once
// Optional values in JSON documents: an absent value is written as null.
#include <optional>

#include "util/json.h"

namespace qm {

template <typename T>
Json json_or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace qm
