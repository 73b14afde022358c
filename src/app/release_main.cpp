// The program as it is released: the same libraries as the development
// build, with the release's version and the public key of the key its
// releases are signed with, both settings of the release build
// (scripts/make-package gives them).
#include <string_view>

#include "app/app_run.h"

namespace qm::diag {
extern const char* const kAppVersion = QM_RELEASE_VERSION;
}

int main(int argc, char** argv) {
  constexpr std::string_view pubkey = QM_RELEASE_PUBKEY;
  qm::app::AppRunOptions options;
  if (!pubkey.empty()) options.updater_pubkey = std::string(pubkey);
  qm::app::app_run(argc, argv, options);
}
