#include "app/lifecycle.h"

namespace qm::app {

std::shared_ptr<AppLifecycle> app_lifecycle_shared(const shell::AppHandle& app) {
  if (auto state = app.state<AppLifecycle>()) return state;
  // Two first uses may race: the first object placed stays, and both read it.
  app.manage(std::make_shared<AppLifecycle>());
  return app.state<AppLifecycle>();
}

AppLifecycle& app_lifecycle(const shell::AppHandle& app) { return *app_lifecycle_shared(app); }

}  // namespace qm::app
