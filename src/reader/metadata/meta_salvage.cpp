/*
 * Looks for a copy of the match's metadata message inside arbitrary bytes by trying places that
 * could start a length-delimited field. The first pass takes the payload behind a field 1 tag as a
 * whole message; the second takes a field 2 tag, its length and its payload together as a message
 * of that one field. Both feed the same best candidate and draw on the same work allowance. When
 * that runs out the search returns nothing, even if a candidate was already found.
 */
#include "reader/metadata/meta_salvage.h"

#include <cstring>

namespace qm::reader {
namespace {

// A protobuf tag is the field number shifted left by three plus the wire type, 2 for
// length-delimited: 1 * 8 + 2 = 0x0A and 2 * 8 + 2 = 0x12.
constexpr std::uint8_t kField1Tag = 0x0A;
constexpr std::uint8_t kField2Tag = 0x12;

struct Measured {
  std::optional<CMsgMatchMetaDataContents> message;
  std::size_t examined = 0;
};

// A whole decode as match_metadata_decode does it, with the distance the
// decoder got before it finished or gave up.
Measured decode_measured(std::span<const std::uint8_t> bytes) {
  Measured out;
  CMsgMatchMetaDataContents record{};
  ProtoDecodeError error;
  DecodeCtx ctx{bytes.data(), bytes.data() + bytes.size(), &error};
  const bool decoded = decode_fields(codec_for<CMsgMatchMetaDataContents>(), &record, ctx, ctx.end, kDecodeBudget);
  // Set for failed decodes too, so that they are charged to the work allowance.
  out.examined = static_cast<std::size_t>(ctx.pos - bytes.data());
  if (decoded) out.message = std::move(record);
  return out;
}

class Salvage {
 public:
  // Candidates may overlap and nest; an allowance proportional to the data size keeps the total
  // decoding work linear.
  Salvage(std::span<const std::uint8_t> data, std::uint64_t match_id)
      : data_(data), match_id_(match_id), work_left_(kSalvageWorkFactor * data.size()) {}

  // False when the work ran out.
  bool pass(std::uint8_t tag, CandidateSite site) {
    const std::uint8_t* const begin = data_.data();
    const std::uint8_t* const end = begin + data_.size();
    for (const std::uint8_t* at = begin; at < end; ++at) {
      at = static_cast<const std::uint8_t*>(std::memchr(at, tag, static_cast<std::size_t>(end - at)));
      if (at == nullptr) break;
      std::uint64_t length = 0;
      const std::uint8_t* payload = parse_varint(at + 1, end, length);
      // The null check comes first because the last comparison needs a valid payload pointer. A
      // rejected place moves the scan on by one byte only.
      if (payload == nullptr || length < kCandidateMin || length > kCandidateMax ||
          length > static_cast<std::uint64_t>(end - payload))
        continue;
      const std::uint8_t* from = site == CandidateSite::Payload ? payload : at;
      // For a tag at offset 100 and a length of 300, which takes two bytes, the payload starts at
      // 103: the first pass tries 300 bytes from 103, the second 303 bytes from 100.
      const std::size_t size = static_cast<std::size_t>(payload + length - from);
      const std::size_t cost = 1 + metadata_keep_better(best_, match_id_, {from, size},
                                                        static_cast<std::size_t>(from - begin), site);
      // Compared before subtracting, since the unsigned allowance would wrap below zero.
      if (cost > work_left_) return false;
      work_left_ -= cost;
    }
    return true;
  }

  std::optional<MetadataCandidate>& best() { return best_; }

 private:
  std::span<const std::uint8_t> data_;
  std::uint64_t match_id_;
  std::uint64_t work_left_;
  std::optional<MetadataCandidate> best_;
};

}  // namespace

std::uint64_t metadata_candidate_score(const CMsgMatchMetaDataContents& message) {
  if (!message.match_info) return 0;
  // The number of players dominates: two players with 10 items and stats each score 20,020, one
  // player with 500 scores 10,500.
  std::uint64_t score = 0;
  for (const auto& player : message.match_info->players)
    score += 10'000 + player.items.size() + player.stats.size();
  return score;
}

std::size_t metadata_keep_better(std::optional<MetadataCandidate>& best, std::uint64_t match_id,
                                 std::span<const std::uint8_t> bytes, std::size_t offset, CandidateSite site) {
  Measured decoded = decode_measured(bytes);
  if (!decoded.message || !decoded.message->match_info) return decoded.examined;
  const auto& info = *decoded.message->match_info;
  // The replay service speaks plain HTTP: a copy of another match is no
  // copy of this one, however rich.
  if (info.players.empty() || info.match_id.value_or(0) != match_id) return decoded.examined;
  // A tie keeps the earlier candidate.
  if (best && metadata_candidate_score(*decoded.message) <= metadata_candidate_score(best->message))
    return decoded.examined;
  // `info` refers into the message moved from here, so it must not be read after this line.
  best = MetadataCandidate{std::move(*decoded.message), offset, bytes.size(), site};
  return decoded.examined;
}

std::optional<CMsgMatchMetaDataContents> metadata_salvage(std::span<const std::uint8_t> data, std::uint64_t match_id) {
  Salvage salvage(data, match_id);
  if (!salvage.pass(kField1Tag, CandidateSite::Payload)) return std::nullopt;
  if (!salvage.pass(kField2Tag, CandidateSite::MatchInfoField)) return std::nullopt;
  if (!salvage.best()) return std::nullopt;
  return std::move(salvage.best()->message);
}

}  // namespace qm::reader
