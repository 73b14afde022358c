#pragma once
// Anonymous registration of this installation with the backend, once per run
// and only when no install token could be loaded.
#include <memory>

namespace qm::store {
class AppStore;
}

namespace qm::backend {

// Body of the registration thread: one attempt; the next launch retries.
// The install's id goes into `store` (none: it is not kept).
void install_registration_thread(const std::shared_ptr<store::AppStore>& store);

}  // namespace qm::backend
