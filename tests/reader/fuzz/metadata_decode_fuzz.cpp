// The match metadata decoder on arbitrary bytes: it must answer every input
// with a record or an error, and whatever it accepts must re-encode to bytes
// that decode again and re-encode to themselves (the fields it has no row
// for included).
#include "fuzz_target.h"
#include "reader/protoobj/match_metadata_ops.h"
#include "fixtures/wire_bytes.h"

using qm::test::cat;
using qm::test::hex;
using qm::test::lfield;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> input(data, size);
  (void)qm::reader::match_metadata_validate(input);
  (void)qm::reader::match_metadata_has_paths(input);
  auto decoded = qm::reader::match_metadata_decode(input);
  if (!decoded) {
    if (decoded.error().display().empty()) qm::fuzz::invariant_failed("an error without text");
    return 0;
  }
  const std::vector<std::uint8_t> once = qm::reader::match_metadata_encode_contents(*decoded);
  if (decoded->match_info) {
    // The envelope is match_info's key, length and body, and the fields of
    // its own it keeps.
    const std::size_t body = qm::reader::match_metadata_encoded_len(*decoded->match_info);
    std::size_t expected = 1 + qm::reader::varint_len(body) + body;
    for (const auto& kept : decoded->unknown_fields) expected += kept.wire.size();
    if (once.size() != expected) qm::fuzz::invariant_failed("encoded_len disagrees with encode");
  }
  auto again = qm::reader::match_metadata_decode(once);
  if (!again) qm::fuzz::invariant_failed("a re-encoding does not decode");
  if (qm::reader::match_metadata_encode_contents(*again) != once) qm::fuzz::invariant_failed("re-encoding is not stable");
  return 0;
}

std::vector<std::vector<std::uint8_t>> qm::fuzz::seed_inputs() {
  const auto player = cat({hex("08 B9 60 10 03 30 01 40 07 AA 01 04 00 00 80 3F D0 01 01"),
                           lfield(3, cat({hex("08 78 15 00 00 40 40"), lfield(10, hex("0D 00 00 20 41"))})),
                           lfield(5, cat({hex("08 3C 98 03 00"), lfield(40, hex("08 01 20 64"))})),
                           lfield(25, cat({hex("08 05"), lfield(2, lfield(1, hex("08 01 62 05 08 01 1A 01 FF 6A 02 08 02")))})),
                           lfield(30, hex("0A 03 61 62 63")), lfield(48, hex("08 01 10 02"))});
  const auto path = hex("08 00 15 00 00 00 00 32 03 01 02 03 3A 02 04 05 52 0A FF FF FF FF FF FF FF FF FF 01");
  const auto info = cat({hex("08 A0 1C 10 01 30 95 9A EF 3A"), lfield(4, player), lfield(11, hex("08 03 10 2C")),
                         lfield(12, cat({hex("08 04"), lfield(5, path)})),
                         lfield(13, cat({lfield(1, hex("08 01 12 06 12 04 08 02 12 00")), hex("12 02 0A 14 1A 05 0A 01 02 12 00")})),
                         lfield(15, hex("0A 01 6B 10 01")), hex("E0 01 05 E2 01 02 07 08"), lfield(30, hex("08 00 12 02 08 01")),
                         hex("90 02 05 AB 02 08 01 AC 02")});
  return {{}, hex("00"), lfield(2, info), cat({hex("08 05"), lfield(2, info)}), lfield(2, lfield(4, player))};
}
