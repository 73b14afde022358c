/*
 * Hands out, by tag, the codec of each live record type. Most are made from the LiveColumns
 * tables; the census has no table there and is put together by hand, with a codec of its own for
 * the breakdown, whose entries are pairs and not records. Each codec is a function-local static:
 * it is built on the first request, once even when threads race for it, and the same object is
 * returned from then on.
 */
#include "reader/livedoc/live_records.h"

#include "reader/livedoc/live_snapshot_fields.h"
#include "util/record_table.h"

namespace qm::reader {
namespace {

// As the documents are written: every key present, nothing as null.
constexpr record::RecordOptions kWritten{.positional = false, .absent = record::Absent::null};

// Every R gets its own static, so `name` counts only on the first call for that type; a second
// name for the same R would be ignored.
template <livedoc::LiveRecord R>
const record::Codec& live_codec(std::string_view name) {
  static const record::RecordCodec codec(name, livedoc::LiveColumns<R>::type::fields(), kWritten);
  return codec;
}

// One entry of the census's class breakdown, {"class": name, "count": n}.
struct ClassCount {
  std::string class_name;
  std::uint64_t count = 0;
};

// Shared by the breakdown's write and its shape, so the written text and the described type cannot
// drift apart.
const record::RecordCodec& class_count_codec() {
  static const record::RecordCodec codec("WalkClassCount",
                                         {
                                             record::required<&ClassCount::class_name>("class"),
                                             record::required<&ClassCount::count>("count"),
                                         },
                                         kWritten);
  return codec;
}

// The census keeps its breakdown as pairs; each is written as its record.
class ClassBreakdownCodec final : public record::Codec {
 public:
  using Breakdown = decltype(LiveCensus::class_breakdown);
  std::string_view expected() const override { return "a sequence"; }
  // `value` arrives untyped and must point at a census's breakdown, as `member_of` in the census
  // codec returns it.
  void write(TextSink& out, const void* value, record::Layout layout) const override {
    append_json_array(out, *static_cast<const Breakdown*>(value), [&](TextSink& o, const auto& entry) {
      // The codec finds its values through member pointers into ClassCount, so the pair is copied
      // into one first.
      const ClassCount row{entry.first, entry.second};
      class_count_codec().write(o, &row, layout);
    });
  }
  record::Shape shape() const override { return {record::Shape::Kind::list, {}, &class_count_codec()}; }
};

const record::Codec& class_breakdown_codec() {
  static const ClassBreakdownCodec codec;
  return codec;
}

}  // namespace

const record::Codec& codec_for(record::Tag<ModifierField>) { return live_codec<ModifierField>("LiveModifierField"); }
const record::Codec& codec_for(record::Tag<NamedValue>) { return live_codec<NamedValue>("LiveNamedValue"); }
const record::Codec& codec_for(record::Tag<LiveItem>) { return live_codec<LiveItem>("LiveItem"); }
const record::Codec& codec_for(record::Tag<LiveAbility>) { return live_codec<LiveAbility>("LiveAbility"); }
const record::Codec& codec_for(record::Tag<LiveModifier>) { return live_codec<LiveModifier>("LiveModifier"); }
const record::Codec& codec_for(record::Tag<LivePlayer>) { return live_codec<LivePlayer>("LivePlayer"); }
const record::Codec& codec_for(record::Tag<BrawlScore>) { return live_codec<BrawlScore>("LiveBrawlScore"); }
const record::Codec& codec_for(record::Tag<MatchState>) { return live_codec<MatchState>("LiveMatchState"); }
const record::Codec& codec_for(record::Tag<LiveWalker>) { return live_codec<LiveWalker>("LiveWalker"); }
const record::Codec& codec_for(record::Tag<LiveSnapshot>) { return live_codec<LiveSnapshot>("LiveSnapshot"); }

const record::Codec& codec_for(record::Tag<LiveCensus>) {
  static const record::RecordCodec codec = [] {
    // The breakdown is spelled out as a Field so that it can name its own codec; `member` and
    // `member_of` are untyped and have to return the address of the very type that codec casts to.
    std::vector<record::Field> fields = {
        record::required<&LiveCensus::total_entities>("total_entities"),
        record::Field{
            .key = "class_breakdown",
            .required = true,
            .codec = &class_breakdown_codec,
            .member = [](void* census) -> void* { return &static_cast<LiveCensus*>(census)->class_breakdown; },
            .member_of = [](const void* census) -> const void* {
              return &static_cast<const LiveCensus*>(census)->class_breakdown;
            },
        },
        record::required<&LiveCensus::has_game_rules_proxy>("has_game_rules_proxy"),
        record::required<&LiveCensus::player_controller_count>("player_controller_count"),
        record::required<&LiveCensus::team_count>("team_count"),
        record::required<&LiveCensus::game_state_raw>("game_state_raw"),
        record::required<&LiveCensus::game_state_name>("game_state_name"),
    };
    return record::RecordCodec("WalkReport", std::move(fields), kWritten);
  }();
  return codec;
}

}  // namespace qm::reader
