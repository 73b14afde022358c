#include "ingest/elapsed_text.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>

namespace qm::ingest {

std::string elapsed_text(std::chrono::nanoseconds elapsed) {
  struct Unit {
    std::int64_t ns;
    int digits;  // fraction digits that still mean whole nanoseconds
    const char* name;
  };
  static constexpr std::array<Unit, 3> kUnits = {{{1'000'000'000, 9, "s"}, {1'000'000, 6, "ms"}, {1'000, 3, "µs"}}};
  const std::int64_t ns = elapsed.count() < 0 ? 0 : elapsed.count();
  for (const Unit& unit : kUnits) {
    if (ns < unit.ns) continue;
    std::string out = fmt::format("{}", ns / unit.ns);
    if (std::int64_t rest = ns % unit.ns; rest != 0) {
      std::string fraction = fmt::format("{:0{}}", rest, unit.digits);
      while (fraction.back() == '0') fraction.pop_back();
      out += '.' + fraction;
    }
    return out + unit.name;
  }
  return fmt::format("{}ns", ns);
}

}  // namespace qm::ingest
