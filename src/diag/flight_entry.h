#pragma once
// A flight record as the ring keeps it: every text of the record in one
// block, so that a record costs the ring one allocation when it comes and
// one release when it goes. The ring takes thousands of records a minute
// and hands them out only for a dump.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "diag/flight_recorder.h"

namespace qm::diag {

class FlightEntry {
 public:
  using FieldView = std::pair<std::string_view, std::string_view>;
  struct Parts {
    std::uint64_t ts = 0;
    std::string_view level;
    std::string_view target;
    std::optional<std::string_view> loc;
    std::string_view thread;
    std::string_view msg;
    std::span<const FieldView> fields;  // ordered by key, each key once
  };

  explicit FlightEntry(const Parts& parts);
  static FlightEntry of(const FlightRecord& record);

  FlightRecord record() const;
  // flight_record_size of record().
  std::size_t size() const { return size_; }

 private:
  std::uint64_t ts_ = 0;
  std::string_view level_;
  std::uint32_t target_ = 0, loc_ = 0, thread_ = 0, msg_ = 0, fields_ = 0;
  bool has_loc_ = false;
  std::size_t size_ = 0;
  // target, loc, thread, msg, then each field as its key's and its value's
  // lengths (4 bytes each) followed by the key and the value.
  std::string texts_;
};

}  // namespace qm::diag
