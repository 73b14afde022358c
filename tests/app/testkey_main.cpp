// The program as the product builds it, but verifying releases with a key
// made for the tests, so a test can sign the release it installs.
#include "app/app_run.h"
#include "release_key.h"

int main(int argc, char** argv) { qm::app::app_run(argc, argv, {.updater_pubkey = kTestReleaseKey}); }
