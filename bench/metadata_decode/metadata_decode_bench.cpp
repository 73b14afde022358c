// Our codec against libprotobuf on equal work, over the real match of the
// shared real-data folder (with the fields of the game's newer schema,
// which both keep as unknown fields) and over a synthetic 40-minute match
// with paths every second: our decode against libprotobuf's parse, and our
// decode plus re-encode against its parse plus serialize. libprotobuf runs
// as a user tuning it would: parsing into an arena whose first block holds
// a whole message and is reset between messages, serializing into one
// string kept from message to message. Goal: ours at most 0.8x
// libprotobuf's time on both.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "match_metadata_canonical.pb.h"
#include "reader/protoobj/codec.h"
#include "reader/protoobj/match_metadata_ops.h"
#include "support/fastest_runs.h"

namespace {

// A 40-minute match of 12 players, sampled the way the game does: paths every
// second, statistics every three minutes, a damage matrix over time.
std::string realistic_metadata() {
  // The fixed seed repeats the same match in every run of one build. All values come from this one
  // generator in call order, so adding or removing a call to n changes every value drawn after it.
  std::mt19937 rng(7);
  // Both bounds are included: n(0, 3) can give 0, 1, 2 or 3.
  auto n = [&](std::uint32_t lo, std::uint32_t hi) { return std::uniform_int_distribution<std::uint32_t>(lo, hi)(rng); };
  const std::uint32_t duration = 2400;

  qm_oracle::CMsgMatchMetaDataContents contents;
  auto* info = contents.mutable_match_info();
  info->set_duration_s(duration);
  info->set_match_outcome(0);
  info->set_winning_team(1);
  info->set_start_time(1'730'000'000);
  info->set_match_id(31'415'926);
  info->set_game_mode(1);
  info->set_match_mode(4);
  info->set_average_badge_team0(74);
  info->set_average_badge_team1(75);
  for (int o = 0; o < 14; ++o) {
    auto* objective = info->add_objectives();
    objective->set_legacy_objective_id(o);
    objective->set_destroyed_time_s(n(300, duration));
    objective->set_creep_damage(n(0, 20000));
    objective->set_player_damage(n(0, 40000));
    objective->set_team(o % 2);
  }
  for (int player_index = 0; player_index < 12; ++player_index) {
    auto* player = info->add_players();
    player->set_account_id(n(1, 2'000'000'000));
    player->set_player_slot(player_index);
    // Integer division puts slots 0 to 5 on team 0 and slots 6 to 11 on team 1.
    player->set_team(player_index / 6);
    player->set_hero_id(n(1, 60));
    player->set_kills(n(0, 20));
    player->set_deaths(n(0, 15));
    player->set_assists(n(0, 30));
    player->set_net_worth(n(10000, 60000));
    player->set_last_hits(n(50, 400));
    player->set_level(n(10, 36));
    for (int d = 0; d < 8; ++d) {
      auto* death = player->add_death_details();
      death->set_game_time_s(n(60, duration));
      // Tenths of a second, from 0.1 to 9.0.
      death->set_time_to_kill_s(static_cast<float>(n(1, 90)) / 10.0f);
      death->set_killer_player_slot(n(0, 11));
      // The draw is unsigned, so it is shifted after the cast to float to reach the range -10000
      // to 10000, the same bounds the paths below declare.
      death->mutable_death_pos()->set_x(static_cast<float>(n(0, 20000)) - 10000.0f);
      death->mutable_death_pos()->set_y(static_cast<float>(n(0, 20000)) - 10000.0f);
      death->mutable_death_pos()->set_z(static_cast<float>(n(0, 2000)));
      death->set_death_duration_s(n(10, 60));
    }
    for (int i = 0; i < 40; ++i) {
      auto* item = player->add_items();
      item->set_game_time_s(n(0, duration));
      item->set_item_id(n(1, 4'000'000'000u));
      if (i % 4 == 0) item->set_sold_time_s(n(0, duration));
      item->set_flags(n(0, 3));
    }
    // The samples fall at 0, 180 and so on up to 2340, which makes 14 for each player.
    for (std::uint32_t t = 0; t <= duration; t += 180) {
      auto* stats = player->add_stats();
      // Reflection fills whatever singular fields the schema has, without naming them. SetUInt32
      // aborts the program on a field of another type, so this holds only while every singular
      // field of this message is a uint32.
      const auto* reflection = stats->GetReflection();
      const auto* type = stats->GetDescriptor();
      for (int f = 0; f < type->field_count(); ++f) {
        const auto* field = type->field(f);
        if (!field->is_repeated()) reflection->SetUInt32(stats, field, n(0, 50000));
      }
      // Has to follow the loop above, which also wrote a random number into this field.
      stats->set_time_stamp_s(t);
      for (int g = 0; g < 6; ++g) {
        auto* gold = stats->add_gold_sources();
        gold->set_source(g);
        gold->set_kills(n(0, 100));
        gold->set_gold(n(0, 20000));
      }
    }
    for (int p = 0; p < 10; ++p) {
      auto* ping = player->add_pings();
      ping->set_ping_type(n(0, 8));
      ping->set_game_time_s(n(0, duration));
    }
    for (int a = 0; a < 20; ++a) {
      auto* ability = player->add_ability_stats();
      ability->set_ability_id(n(1, 4'000'000'000u));
      ability->set_ability_value(n(0, 100000));
    }
    for (int s = 0; s < 30; ++s) player->add_stats_type_stat(static_cast<float>(n(0, 100000)) / 7.0f);
    for (int a = 0; a < 5; ++a) {
      auto* accolade = player->add_accolades();
      accolade->set_accolade_id(n(1, 50));
      accolade->set_accolade_stat_value(n(0, 1000));
    }
    auto* hero = player->mutable_hero_data();
    hero->set_hero_xp(n(0, 100000));
    for (int e = 0; e < 3; ++e) {
      auto* item = hero->mutable_hero_equips()->add_items();
      // The ull factor widens the product to 64 bits; it reaches 1,000,000,000,000, too large for
      // 32.
      item->set_id(n(1, 1'000'000'000) * 1000ull);
      item->set_def_index(n(1, 5000));
      item->add_equipped_state()->set_new_slot(e);
    }
    for (int s = 0; s < 20; ++s) {
      auto* tracked = player->add_player_tracked_stats();
      tracked->set_tracked_stat_id(s);
      tracked->set_tracked_stat_value(static_cast<std::int32_t>(n(0, 100000)));
    }
  }
  auto* paths = info->mutable_match_paths();
  paths->set_version(4);
  paths->set_interval_s(1.0f);
  paths->set_x_resolution(16383);
  paths->set_y_resolution(16383);
  for (int slot = 0; slot < 12; ++slot) {
    auto* path = paths->add_paths();
    path->set_player_slot(slot);
    path->set_x_min(-10000.0f);
    path->set_y_min(-10000.0f);
    path->set_x_max(10000.0f);
    path->set_y_max(10000.0f);
    std::uint32_t x = 8000, y = 8000;
    // The end is included, so each path has 2401 samples, one per second as interval_s says.
    for (std::uint32_t t = 0; t <= duration; ++t) {
      // Adding 16283, which is 16383 - 100, turns the draw of 0 to 200 into a step of -100 to +100
      // without going below zero in unsigned arithmetic. From 8000, a draw of 0 gives 24283 %
      // 16383 = 7900 and a draw of 200 gives 8100. A step past either edge wraps to the other
      // side, so positions stay within 0 to 16382.
      x = (x + n(0, 200) + 16283) % 16383;
      y = (y + n(0, 200) + 16283) % 16383;
      path->add_x_pos(x);
      path->add_y_pos(y);
      path->add_health(n(0, 3000));
      path->add_combat_type(n(0, 3));
      path->add_move_type(n(0, 5));
    }
  }
  auto* matrix = info->mutable_damage_matrix();
  // Sample times at 0, 60 and so on to 2400, 41 in all. They must be added before the dealers,
  // whose damage lists take their length from this one.
  for (std::uint32_t t = 0; t <= duration; t += 60) matrix->add_sample_time_s(t);
  for (int dealer_slot = 0; dealer_slot < 12; ++dealer_slot) {
    auto* dealer = matrix->add_damage_dealers();
    dealer->set_dealer_player_slot(dealer_slot);
    for (int source = 0; source < 8; ++source) {
      auto* damage_source = dealer->add_damage_sources();
      damage_source->set_source_details_index(source);
      for (int target = 0; target < 6; ++target) {
        auto* to_player = damage_source->add_damage_to_players();
        to_player->set_target_player_slot(target);
        std::uint32_t total = 0;
        // Damage is a running total, so each list never decreases. With 12 dealers, 8 sources, 6
        // targets and 41 samples, the matrix holds 23,616 values.
        for (int s = 0; s < matrix->sample_time_s_size(); ++s) to_player->add_damage(total += n(0, 400));
      }
    }
  }
  for (int s = 0; s < 96; ++s) {
    matrix->mutable_source_details()->add_stat_type(s % 7);
    matrix->mutable_source_details()->add_source_name("citadel_weapon_" + std::to_string(s));
  }
  return contents.SerializeAsString();
}

// The contents of a gzip file, or nothing when it cannot be read.
std::string gunzipped(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty string, which inputs() takes as the real match
  // being absent.
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) return {};
  std::string out;
  char buffer[1 << 16];
  for (int n; (n = gzread(file, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  gzclose(file);
  return out;
}

// The inputs by name: the real match, when the folder holds it.
std::map<std::string, std::string>& inputs() {
  // Built on the first call and kept for the whole run. The registered benchmarks hold pointers to
  // the strings in this map, so no entry may be erased or changed once main has registered them.
  static std::map<std::string, std::string> all = [] {
    std::map<std::string, std::string> out;
    out["Synthetic"] = realistic_metadata();
    std::string real = gunzipped(std::filesystem::path(QM_REAL_DATA_DIR) / "54331746.ranked-fields.contents.pb.gz");
    if (!real.empty()) out["Real"] = std::move(real);
    return out;
  }();
  return all;
}

// A view and not a copy: the string must outlive it.
std::span<const std::uint8_t> as_span(const std::string& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

void our_decode(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) {
    // The result is built and destroyed within the iteration, so freeing the decoded message
    // counts in our time too.
    auto decoded = qm::reader::match_metadata_decode(as_span(bytes));
    if (!decoded) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(decoded);
  }
}

// The output kept from message to message, as libprotobuf's string is.
void our_round_trip(benchmark::State& state, const std::string& bytes) {
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    auto decoded = qm::reader::match_metadata_decode(as_span(bytes));
    if (!decoded) state.SkipWithError("decode failed");
    // clear keeps the vector's capacity, so later messages reuse the memory the first one needed.
    out.clear();
    qm::reader::encode_message(*decoded, out);
    // A cheap check that nothing was dropped, unknown fields included. It compares lengths only,
    // so equal length does not prove equal bytes.
    if (out.size() != bytes.size()) state.SkipWithError("re-encoding differs in length");
    benchmark::DoNotOptimize(out.data());
  }
}

using Contents = qm_oracle::CMsgMatchMetaDataContents;

// An arena whose first block, given by the caller, holds a whole parse of
// `bytes`, so that a parse after a reset allocates nothing.
class ParseArena {
 public:
  // Learns the size by parsing once into a throwaway arena, then gives the real arena a block
  // twice as large as the probe allocated.
  explicit ParseArena(const std::string& bytes) {
    std::size_t needed = 0;
    {
      // The inner scope frees the probe before the lasting block is allocated.
      google::protobuf::Arena probe;
      (void)google::protobuf::Arena::CreateMessage<Contents>(&probe)->ParseFromString(bytes);
      needed = static_cast<std::size_t>(probe.SpaceAllocated());
    }
    block_.resize(needed * 2);
    google::protobuf::ArenaOptions options;
    options.initial_block = block_.data();
    options.initial_block_size = block_.size();
    // The arena can be built only once the block has its final size, hence the optional filled
    // here. block_ must not be resized afterwards, since the arena keeps using its memory.
    arena_.emplace(options);
  }
  // Returns null when the bytes do not parse. The message belongs to the arena: the next call
  // resets it and ends the message's life, so callers must neither delete it nor keep it across
  // calls.
  Contents* parse(const std::string& bytes) {
    arena_->Reset();
    Contents* message = google::protobuf::Arena::CreateMessage<Contents>(&*arena_);
    return message->ParseFromString(bytes) ? message : nullptr;
  }

 private:
  // Declared before arena_ so that it is destroyed after it; the arena still needs its first block
  // while it is being torn down.
  std::vector<char> block_;
  std::optional<google::protobuf::Arena> arena_;
};

void library_parse(benchmark::State& state, const std::string& bytes) {
  // Made before the timed loop, so neither the probe parse nor the block's allocation is measured.
  ParseArena arena(bytes);
  for (auto _ : state) {
    Contents* message = arena.parse(bytes);
    if (message == nullptr) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(message);
  }
}

void library_round_trip(benchmark::State& state, const std::string& bytes) {
  ParseArena arena(bytes);
  // SerializeToString replaces the contents on each call, and the string's capacity carries over
  // to the next message.
  std::string out;
  for (auto _ : state) {
    Contents* message = arena.parse(bytes);
    // The null test comes first, so a failed parse is never serialized.
    if (message == nullptr || !message->SerializeToString(&out)) state.SkipWithError("parse failed");
    if (out.size() != bytes.size()) state.SkipWithError("serializing differs in length");
    benchmark::DoNotOptimize(out.data());
  }
}

// The two names must match those main passes to add, without the BM_ prefix and the input's name.
// A name that matches nothing finds no time, and its ratio is silently left out.
struct Pair {
  const char* ours;
  const char* library;
  const char* what;
};
constexpr Pair kPairs[] = {{"OurDecode", "LibraryParse", "our decode against libprotobuf's parse"},
                           {"OurDecodeReencode", "LibraryParseSerialize",
                            "our decode + re-encode against libprotobuf's parse + serialize"}};

}  // namespace

int main(int argc, char** argv) {
  qm::bench::initialize_interleaved(argc, argv);
  for (const auto& [name, bytes] : inputs()) {
    // The benchmarks run after this loop has ended, so each keeps a copied pointer to the map's
    // own string and not a reference to a loop variable.
    const std::string* input = &bytes;
    auto add = [&](const char* what, void (*run)(benchmark::State&, const std::string&)) {
      // The names come out as BM_OurDecode/Synthetic, and the ratios below rebuild them in the
      // same form.
      benchmark::RegisterBenchmark((std::string("BM_") + what + "/" + name).c_str(),
                                   [run, input](benchmark::State& state) {
                                     run(state, *input);
                                     // Counts the input once per iteration, for the round trips
                                     // too, so their bytes per second are not doubled for the
                                     // output.
                                     state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() *
                                                                                       input->size()));
                                   })
          ->Unit(benchmark::kMicrosecond)
          ->Repetitions(6);
    };
    add("OurDecode", our_decode);
    add("LibraryParse", library_parse);
    add("OurDecodeReencode", our_round_trip);
    add("LibraryParseSerialize", library_round_trip);
  }
  qm::bench::FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (!inputs().contains("Real"))
    std::printf("the real match is not at %s: only the synthetic one was measured\n", QM_REAL_DATA_DIR);
  for (const auto& [name, bytes] : inputs()) {
    for (const Pair& pair : kPairs) {
      // Looking up a benchmark that did not run, for example one filtered out on the command line,
      // gives 0, and the check below skips the pair.
      const double ours = reporter.fastest[std::string("BM_") + pair.ours + "/" + name];
      const double library = reporter.fastest[std::string("BM_") + pair.library + "/" + name];
      if (ours <= 0 || library <= 0) continue;
      // Lower is better: 400 us against 500 us prints 0.80x, which just meets the target.
      std::printf("ratio (%s match, %zu bytes): %s: %.0f us against %.0f us, %.2fx (target: at most 0.8)\n",
                  name.c_str(), bytes.size(), pair.what, ours, library, ours / library);
    }
  }
  benchmark::Shutdown();
  return 0;
}
