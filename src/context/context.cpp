#include "context/context.h"

namespace qm::context {

AppContext generate_context() {
  AppContext context;
  context.assets = shell::builtin_asset_handler();
  return context;
}

}  // namespace qm::context
