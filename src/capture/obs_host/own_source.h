#pragma once
// The data a source of our own hands back from `create`: it begins with its
// type, so the library's destroy and update callbacks, which get only the
// data, find the type's functions again.
#include "capture/obs_host/obs_library.h"

namespace qm::capture {

struct OwnSourceData {
  const ObsSourceType* type = nullptr;
};

}  // namespace qm::capture
