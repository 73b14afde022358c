/*
 * Folds single observations into the pending record: named metrics gain or take a value, and hits
 * close in time are grouped into casts.
 */
#include "enriched/enriched_pending.h"

#include <algorithm>

namespace qm::enriched {

void metric_add(Metrics& metrics, std::string_view name, double x) {
  if (x == 0) {
    return;
  }
  auto it = metrics.find(name);
  if (it == metrics.end()) {
    it = metrics.emplace(std::string(name), 0.0).first;
  }
  it->second += x;
}

void metric_set(Metrics& metrics, std::string_view name, double x) {
  auto it = metrics.find(name);
  if (it == metrics.end()) {
    metrics.emplace(std::string(name), x);
  } else {
    it->second = x;
  }
}

void cluster_fold(HitClusterStats& stats, float now, float window, std::uint32_t stacks) {
  // The window runs from the previous hit, not the first: with a window of 3, hits at 10, 12 and
  // 14 make one cluster of 3.
  if (!stats.has_last_hit || now - stats.last_hit > window) {
    stats.landed_casts += 1;
    stats.current_cluster = 1;
  } else {
    stats.current_cluster += 1;
  }
  stats.largest_cluster = std::max(stats.largest_cluster, stats.current_cluster);
  stats.enemies_hit += 1;
  stats.last_hit = now;
  stats.has_last_hit = true;
  stats.instances += stacks;
}

}  // namespace qm::enriched
