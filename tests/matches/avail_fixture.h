#pragma once
// The enrichment fixture with the tracker's time under the test's hand: a
// manual clock that the tracker's sleeps move (and record), and the fake
// match endpoints emptied for every test.
#include <mutex>
#include <vector>

#include "backend/install_token.h"
#include "enrich_fixture.h"
#include "fixtures/match_endpoints.h"
#include "matches/tracking.h"

namespace qm::matches::testing {

using qm::testing::MatchEndpoints;

class AvailTest : public EnrichTest {
 protected:
  static constexpr const char* kInstallAuth = "Bearer install-token-of-the-test";

  AvailTest() {
    MatchEndpoints::clear();
    backend::install_token_replace("install-token-of-the-test");
    app_.manage(tracking_);
  }

  std::vector<Millis> sleeps() const {
    std::lock_guard lock(sleeps_mutex_);
    return sleeps_;
  }
  std::int64_t now_ms() const { return static_cast<std::int64_t>(clock_.unix_ms()); }
  std::int64_t backend_ids_rows(const std::string& where = "1") {
    auto rows = store_->query("SELECT COUNT(*) FROM ingest_backend_ids WHERE " + where);
    return rows && !rows->empty() ? (*rows)[0][0].integer().value_or(-1) : -1;
  }
  std::vector<std::string> sent() const {
    std::vector<std::string> out;
    for (const Json& payload : recorder_.payloads()) out.push_back(json_dump(payload));
    return out;
  }

  ManualClock clock_;
  mutable std::mutex sleeps_mutex_;
  std::vector<Millis> sleeps_;
  std::shared_ptr<MatchTracking> tracking_ = std::make_shared<MatchTracking>(clock_, [this](Millis pause) {
    {
      std::lock_guard lock(sleeps_mutex_);
      sleeps_.push_back(pause);
    }
    clock_.advance(pause);
  });
};

}  // namespace qm::matches::testing
