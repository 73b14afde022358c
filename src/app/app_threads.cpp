#include "app/app_threads.h"

namespace qm::app {

AppThreads& app_threads(const shell::AppHandle& app) {
  if (auto threads = app.state<AppThreads>()) return *threads;
  // Two first uses may race: the first object placed stays, and both use it.
  app.manage(std::make_shared<AppThreads>());
  return *app.state<AppThreads>();
}

}  // namespace qm::app
