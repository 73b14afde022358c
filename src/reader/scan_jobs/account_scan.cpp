/*
 * Builds one JSON document about the local account out of objects found in the running game's
 * memory. A scan by vtable yields a candidate list per class, and a candidate is used only if its
 * RTTI class name and its account id both match. Statistics are joined to the heroes by hero id,
 * and the new document is written to the cache. The cached one stands in when the gate is not
 * entered, the process cannot be opened, or the scan finds neither account nor heroes.
 */
#include "reader/scan_jobs/account_scan.h"

#include <algorithm>
#include <set>

#include "platform/steam_registry.h"
#include "reader/core/reader_log.h"
#include "reader/scan_jobs/career_stats.h"
#include "reader/scan_jobs/job_support.h"
#include "reader/metadata/cache_files.h"
#include "reader/reflect/proto_object.h"
#include "reader/memory_scans/scan_memory.h"
#include "reader/memory_scans/scan_gate.h"
#include "reader/symbols/rtti_class_name.h"

namespace qm::reader {
namespace {

// Where each searched class keeps the account id: the account object, the
// hero infos, the statistics.
constexpr std::uint64_t kAccountOffsets[] = {32, 24, 48};

struct Scan {
  const ReflectionOverlay& live;
  MemoryRead& memory;
  ImageRange image;
  std::uint32_t account;
};

bool is_class(Scan& scan, std::uint64_t object, std::string_view name) {
  return rtti_class_name_read(scan.memory, object) == name;
}

Json render(Scan& scan, std::uint64_t object, std::string_view message) {
  return proto_object_to_json(scan.live, scan.memory, object, message, scan.image.lo, scan.image.hi, kProtoDepth);
}

bool holds_account(const Json& object, std::uint32_t account) {
  // An empty optional never equals a number, so an object without a usable id does not match, even
  // for account 0.
  return json_non_negative(json_member_or_null(object, "account_id")) == account;
}

bool in_range(const Json& value, std::uint64_t lo, std::uint64_t hi) {
  auto number = json_non_negative(value);
  return number && *number >= lo && *number <= hi;
}

bool account_plausible(const Json& object, std::uint32_t account) {
  if (!holds_account(object, account)) return false;
  if (!in_range(json_member_or_null(object, "most_played_hero_id"), 1, kHeroIdMax)) return false;
  const Json badge = json_member_or_null(object, "ranked_badge_level");
  // A badge of 0 passes and so do 11 to 116, while 5 or 117 rejects the whole account object.
  return json_non_negative(badge) == 0u || in_range(badge, 11, 116);
}

Json account_object(Scan& scan, const std::vector<std::uint64_t>& candidates) {
  for (std::uint64_t object : candidates) {
    if (!is_class(scan, object, "CSOGameAccountClient")) continue;
    Json rendered = render(scan, object, "CSOGameAccountClient");
    if (rendered.is_object() && account_plausible(rendered, scan.account)) return rendered;
  }
  return nullptr;
}

std::uint64_t hero_id_of(const Json& object) {
  return json_non_negative(json_member_or_null(object, "hero_id")).value_or(0);
}

std::vector<Json> hero_infos(Scan& scan, const std::vector<std::uint64_t>& candidates) {
  std::vector<Json> kept;
  std::set<std::uint64_t> taken;
  for (std::uint64_t object : candidates) {
    if (!is_class(scan, object, "CSOAccountHeroInfo")) continue;
    Json rendered = render(scan, object, "CSOAccountHeroInfo");
    if (!rendered.is_object()) continue;
    const std::uint64_t hero = hero_id_of(rendered);
    if (hero < 1 || hero > kHeroIdMax || !holds_account(rendered, scan.account)) continue;
    // The first valid object for a hero wins; a later one with the same id is dropped.
    if (taken.insert(hero).second) kept.push_back(std::move(rendered));
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Json& a, const Json& b) { return hero_id_of(a) < hero_id_of(b); });
  return kept;
}

// The first statistics object of the account is the only one read.
std::unordered_map<std::uint64_t, Json> career_stats(Scan& scan, const std::vector<std::uint64_t>& candidates) {
  const CareerStatsOffsets offsets = career_stats_offsets(scan.live);
  for (std::uint64_t object : candidates) {
    if (!is_class(scan, object, "CMsgAccountStats")) continue;
    // The id is read straight from memory, so another account's statistics are passed over without
    // decoding them.
    auto account = scan.memory.read_u32(object + offsets.account_id);
    if (!account || *account != scan.account) continue;
    return career_stats_read(scan.memory, object, offsets);
  }
  return {};
}

Json cached_account() { return cached_document_or(kAccountFile, nullptr); }

// A stored document counts only with an account or at least one hero; one holding just career_all
// does not.
bool has_content(const Json& document) {
  if (!document.is_object()) return false;
  const Json account = json_member_or_null(document, "account");
  const Json heroes = json_member_or_null(document, "hero_info");
  return !account.is_null() || (heroes.is_array() && !heroes.empty());
}

Json scan_account(ScanMemory& scans, std::uint32_t pid, std::uint64_t client_base, MemoryRead& memory,
                  std::uint32_t account) {
  auto lists = object_scan_by_vtable(scans, pid, client_base, account, kAccountOffsets);
  // A failed scan becomes three empty lists, so the steps below need no special case and end at
  // the cached copy if that has content.
  if (!lists) lists = std::vector<std::vector<std::uint64_t>>(std::size(kAccountOffsets));
  Scan scan{scans.overlay, memory, scans.client_image(client_base), account};

  // The indices follow the order of kAccountOffsets: account object, hero infos, statistics.
  // Change both together.
  Json account_found = account_object(scan, (*lists)[0]);
  std::vector<Json> heroes = hero_infos(scan, (*lists)[1]);
  const std::unordered_map<std::uint64_t, Json> stats = career_stats(scan, (*lists)[2]);
  for (Json& hero : heroes) {
    auto found = stats.find(hero_id_of(hero));
    if (found != stats.end()) hero["career_stats"] = found->second;
  }
  // Kept heroes have ids from 1 up, so the entry under 0 joins none of them and becomes career_all
  // instead.
  auto all = stats.find(0);
  Json career_all = all != stats.end() ? all->second : Json(nullptr);

  // Statistics alone do not count as a find. Without this step an empty result would overwrite a
  // good stored document; when the store has no content either, the document is still built and
  // written.
  if (account_found.is_null() && heroes.empty()) {
    Json stored = cached_account();
    if (has_content(stored)) {
      log::info(kReaderTarget, "account scan found nothing resident — keeping the cached copy");
      return stored;
    }
  }
  Json document = Json::object();
  document["local_account_id"] = account;
  document["account"] = std::move(account_found);
  document["hero_info"] = Json(std::move(heroes));
  document["career_all"] = std::move(career_all);
  (void)metadata_cache_write_json(kAccountFile, document);
  return document;
}

}  // namespace

Json account_scan_job(ScanMemory& scans, std::uint32_t pid, std::uint64_t client_base) {
  // The guard is held until the job returns, covering the whole scan; without one the job answers
  // from the cache.
  std::optional<ScanGuard> guard = scan_gate().try_enter_background(kAccountScanName);
  if (!guard) return cached_account();
  std::optional<ProcessMemory> memory = job_process_open(pid);
  if (!memory) return cached_account();
  const std::optional<std::uint32_t> account = platform::steam_active_user();
  if (!account) return Json{{"error", std::string(kNoActiveAccount)}};
  return scan_account(scans, pid, client_base, *memory, *account);
}

}  // namespace qm::reader
