#pragma once
// A data folder of the benchmark's own with the program's store open in it.
#include <memory>

#include "store/app_store.h"
#include "support/scoped_env.h"

namespace qm::bench {

struct StoreWorld {
  qm::test::TempDir dir;
  qm::test::ScopedEnv local{"LOCALAPPDATA", dir.path().string()};
  std::shared_ptr<qm::store::AppStore> store = qm::store::app_store_open();
};

}  // namespace qm::bench
