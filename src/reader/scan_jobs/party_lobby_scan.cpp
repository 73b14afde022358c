/*
 * Finds the local player's party and the current match's lobby in game memory and joins them in
 * one document. The lobby is a direct search: objects with the match id's low half at a fixed
 * offset are rendered to JSON and checked. The party is found backwards, from objects carrying the
 * own account id, to the pointers at them, to the blocks holding those pointers, to the objects
 * that refer to such a block. The job runs both under the scan gate and keeps the result in
 * `kept`, which also answers when a scan cannot run.
 */
#include "reader/scan_jobs/party_lobby_scan.h"

#include <set>
#include <unordered_set>
#include <vector>

#include "platform/steam_registry.h"
#include "reader/scan_jobs/job_support.h"
#include "reader/reflect/proto_object.h"
#include "reader/memory_scans/scan_region.h"
#include "reader/memory_scans/scan_memory.h"
#include "reader/memory_scans/scan_gate.h"

namespace qm::reader {
namespace {

// Members carry the account id, lobbies the low half of the match id here.
constexpr std::uint64_t kSearchedOffset = 64;
// In a party object the 32-bit member count lies at 32 and the pointer to the block of member
// pointers at 40; the checks below read both relative to the object's start.
constexpr std::uint64_t kPartyMemberCount = 32;
constexpr std::uint64_t kPartyMemberBlock = 40;
constexpr std::uint64_t kBlockSlotsLooked = 16;
// Bounds the count a candidate may show, which weeds out memory that merely looks like a party.
constexpr std::uint32_t kPartyMembersMax = 12;

std::vector<std::uint64_t> object_scan_at_64(ScanMemory& scans, std::uint32_t pid, std::uint64_t client_base,
                                             std::uint32_t value) {
  static constexpr std::uint64_t kOffsets[] = {kSearchedOffset};
  // One list comes back per searched offset, hence the front one below. A failed scan ends as an
  // empty list, the same to callers as no hit.
  auto lists = object_scan_by_vtable(scans, pid, client_base, value, kOffsets);
  if (!lists) return {};
  return std::move(lists->front());
}

// Bundles what rendering needs, so the searches pass only an address and a message name. It holds
// references, so it must not outlive the overlay or the memory reader it was built from.
struct Render {
  const ReflectionOverlay& live;
  MemoryRead& memory;
  ImageRange image;
  Json operator()(std::uint64_t object, std::string_view message) const {
    return proto_object_to_json(live, memory, object, message, image.lo, image.hi, kProtoDepth);
  }
};

bool has_name(const Json& member) {
  const Json name = json_member_or_null(member, "persona_name");
  return name.is_string() && !name.get_ref<const std::string&>().empty();
}

// Own members first: those with a name, else every candidate.
std::vector<std::uint64_t> own_members(const Render& render, const std::vector<std::uint64_t>& candidates) {
  std::vector<std::uint64_t> named;
  for (std::uint64_t candidate : candidates) {
    const Json member = render(candidate, "CSOCitadelParty.Member");
    if (member.is_object() && has_name(member)) named.push_back(candidate);
  }
  // Falling back to every candidate keeps the party search possible when no member object shows a
  // name.
  return named.empty() ? candidates : named;
}

// Every place a member block could start at so that one of `slots` is one
// of its first sixteen member pointers.
std::unordered_set<std::uint64_t> block_starts(const std::vector<std::uint64_t>& slots) {
  std::unordered_set<std::uint64_t> starts;
  for (std::uint64_t slot : slots) {
    for (std::uint64_t k = 0; k < kBlockSlotsLooked; ++k) {
      // Eight bytes precede the pointers in a block, so a slot at 0x1000 gives starts from 0xFF8
      // (first pointer) down to 0xF80 (sixteenth).
      const std::uint64_t back = 8 + 8 * k;
      // Keeps the unsigned subtraction from wrapping for very low addresses.
      if (slot >= back) starts.insert(slot - back);
    }
  }
  return starts;
}

// Objects whose member list points at one of the blocks: a vtable of the
// client image first, a plausible member count second.
std::vector<std::uint64_t> party_candidates(MemoryRead& memory, ImageRange image,
                                            const std::vector<std::uint64_t>& block_refs) {
  std::vector<std::uint64_t> kept;
  std::set<std::uint64_t> seen;
  for (std::uint64_t ref : block_refs) {
    if (ref < kPartyMemberBlock) continue;
    // The reference found is the party's own block pointer, so the object starts 40 bytes before
    // it; the test above stops that from wrapping.
    const std::uint64_t party = ref - kPartyMemberBlock;
    // Several references can lead to the same address, and each address is examined once.
    if (!seen.insert(party).second) continue;
    auto vtable = memory.read_u64(party);
    if (!vtable || !image.contains(*vtable)) continue;
    auto count = memory.read_u32(party + kPartyMemberCount);
    if (!count || *count < 1 || *count > kPartyMembersMax) continue;
    kept.push_back(party);
  }
  return kept;
}

// The best party so far, with the two values a later candidate is compared by.
struct PartyChoice {
  Json party;
  std::size_t members = 0;
  bool named = false;
};

// A party holding the own account: of named ones the smallest (the earlier
// of equals), and a named one before any unnamed.
Json choose_party(const Render& render, const std::vector<std::uint64_t>& candidates, std::uint32_t account) {
  std::optional<PartyChoice> choice;
  for (std::uint64_t candidate : candidates) {
    Json party = render(candidate, "CSOCitadelParty");
    if (!party.is_object()) continue;
    const Json members = json_member_or_null(party, "members");
    if (!members.is_array() || members.empty()) continue;
    bool own = false;
    bool named = false;
    for (const Json& member : members) {
      // A missing or negative account id gives an empty optional, which is unequal to any account,
      // so such a member is passed over.
      if (!member.is_object() || json_non_negative(json_member_or_null(member, "account_id")) != account) continue;
      own = true;
      // Only the own member's name counts; names of other members do not make the party a named
      // one.
      named = named || has_name(member);
    }
    if (!own) continue;
    const std::size_t count = members.size();
    // With own parties in the order unnamed of 2, named of 6, named of 4, the choice moves each
    // time and ends at 4. Another named one of 4 would not replace it, as the size must be
    // strictly smaller.
    const bool better = !choice || (named && !choice->named) || (named == choice->named && count < choice->members);
    if (better) choice = PartyChoice{std::move(party), count, named};
  }
  return choice ? std::move(choice->party) : Json(nullptr);
}

Json find_party(ScanMemory& scans, std::uint32_t pid, std::uint64_t client_base, MemoryRead& main,
                std::uint32_t account) {
  // Member candidates are rendered through this second opening, the parties through `main`.
  std::optional<ProcessMemory> second = job_process_open(pid);
  if (!second) return nullptr;
  const ImageRange image = scans.client_image(client_base);
  const std::vector<std::uint64_t> candidates = object_scan_at_64(scans, pid, client_base, account);
  if (candidates.empty()) return nullptr;
  const std::vector<std::uint64_t> members = own_members(Render{scans.overlay, *second, image}, candidates);

  auto process = scan_process_open(pid);
  if (!process) return nullptr;
  const std::unordered_set<std::uint64_t> member_set(members.begin(), members.end());
  // First pass over the regions: the places that hold a pointer to one of the member objects.
  const std::vector<std::uint64_t> slots = region_scan_pointer_refs(process->memory, process->regions, member_set);
  const std::unordered_set<std::uint64_t> starts = block_starts(slots);
  if (starts.empty()) return nullptr;
  // Second pass: the places that hold a pointer to a possible block start. Most starts are mere
  // guesses, so the candidates are filtered before any is rendered.
  const std::vector<std::uint64_t> refs = region_scan_pointer_refs(process->memory, process->regions, starts);
  return choose_party(Render{scans.overlay, main, image}, party_candidates(process->memory, image, refs), account);
}

bool lobby_matches(const Json& lobby, std::uint64_t match_id) {
  if (!lobby.is_object()) return false;
  // The scan compared only 32 bits, so the whole id is checked here: match 4294967301 is searched
  // as 5, and a lobby of match 5 would be a hit too.
  if (decimal_text_u64(json_member_or_null(lobby, "match_id")).value_or(0) != match_id) return false;
  // A lobby whose id is absent, unreadable or zero is not accepted.
  return decimal_text_u64(json_member_or_null(lobby, "lobby_id")).value_or(0) != 0;
}

Json find_lobby(ScanMemory& scans, std::uint32_t pid, std::uint64_t client_base, MemoryRead& main,
                std::uint64_t match_id) {
  const Render render{scans.overlay, main, scans.client_image(client_base)};
  for (std::uint64_t candidate : object_scan_at_64(scans, pid, client_base, static_cast<std::uint32_t>(match_id))) {
    Json lobby = render(candidate, "CSOCitadelLobby");
    if (lobby_matches(lobby, match_id)) return lobby;
  }
  return nullptr;
}

}  // namespace

std::optional<PartyLobbyDocument> party_lobby_scan_job(ScanMemory& scans, Locked<std::optional<PartyLobbyDocument>>& kept,
                                                       std::uint32_t pid, std::uint64_t client_base,
                                                       std::uint64_t match_id) {
  std::optional<ScanGuard> guard = scan_gate().try_enter_background(kPartyLobbyScanName);
  if (!guard) return kept.get();
  std::optional<ProcessMemory> main = job_process_open(pid);
  if (!main) return kept.get();

  // Without an active Steam user the account is 0, and the party search is skipped, since 0 would
  // match unrelated memory.
  const std::uint32_t account = platform::steam_active_user().value_or(0);
  Json party = account != 0 ? find_party(scans, pid, client_base, *main, account) : Json(nullptr);
  Json lobby = match_id != 0 ? find_lobby(scans, pid, client_base, *main, match_id) : Json(nullptr);

  // Braced initializers are evaluated in order, so both flags are read before the moves empty
  // `party` and `lobby`. Moving the flags after them would break this.
  PartyLobbyDocument document{.local_account_id = account,
                              .in_party = !party.is_null(),
                              .in_lobby = !lobby.is_null(),
                              .party = std::move(party),
                              .lobby = std::move(lobby)};
  // A completed scan replaces the kept document even when it found neither party nor lobby.
  kept.put(document);
  return document;
}

}  // namespace qm::reader
