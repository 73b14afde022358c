#pragma once
// Managed state of the build lab: the cached catalog behind its mutex.
#include <mutex>
#include <optional>

#include "util/json.h"

namespace qm::buildlab {

struct BuildLabState {
  std::mutex mutex;
  std::optional<Json> catalog;
};

}  // namespace qm::buildlab
