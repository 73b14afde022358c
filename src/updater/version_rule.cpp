/*
 * Decides whether an offered version replaces the running one. The ordinary version order is asked
 * first, and only a tie goes on to the build metadata, which is walked one dot-separated
 * identifier at a time. The channel then determines which results count as acceptable.
 */
#include "updater/version_rule.h"

#include <string_view>

namespace qm::updater {
namespace {

bool all_digits(std::string_view s) { return s.find_first_not_of("0123456789") == std::string_view::npos; }

// Cuts the first identifier off `rest`: "exp.12" gives "exp" and leaves "12". After the last one
// `rest` is empty, which is what ends the loop in compare_build.
std::string_view next_identifier(std::string_view& rest) {
  auto dot = rest.find('.');
  std::string_view id = rest.substr(0, dot);
  rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
  return id;
}

std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  // Build metadata may carry leading zeros: the value decides, then length.
  std::string_view va = a.substr(std::min(a.find_first_not_of('0'), a.size()));
  // For all zeros the search finds nothing, and min clamps that to the size, so substr stays in
  // range and yields an empty value.
  std::string_view vb = b.substr(std::min(b.find_first_not_of('0'), b.size()));
  // Without leading zeros the longer digit run is the larger number, so nothing is converted and
  // no length can overflow: "9" is below "10", and "07" comes after "7" only by its length.
  if (va.size() != vb.size()) return va.size() <=> vb.size();
  if (auto c = va.compare(vb) <=> 0; c != 0) return c;
  return a.size() <=> b.size();
}

std::strong_ordering compare_build(std::string_view a, std::string_view b) {
  while (!a.empty() || !b.empty()) {
    if (a.empty() || b.empty()) return a.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
    std::string_view ia = next_identifier(a), ib = next_identifier(b);
    bool na = all_digits(ia), nb = all_digits(ib);
    std::strong_ordering c = na && nb ? compare_numeric(ia, ib)
                             : na != nb ? (na ? std::strong_ordering::less : std::strong_ordering::greater)
                                        : ia.compare(ib) <=> 0;
    if (c != 0) return c;
  }
  return std::strong_ordering::equal;
}

}  // namespace

ReleaseChannel release_channel_from(const std::optional<std::string>& text) {
  return text && *text == "experimental" ? ReleaseChannel::Experimental : ReleaseChannel::Stable;
}

std::strong_ordering version_compare_with_build(const context::SemVer& a, const context::SemVer& b) {
  if (auto c = a <=> b; c != 0) return c;
  return compare_build(a.build, b.build);
}

bool update_version_accept(ReleaseChannel channel, const context::SemVer& current, const context::SemVer& offered) {
  auto order = version_compare_with_build(offered, current);
  // From 1.2.0+9, an offered 1.2.0+10 passes on both channels; 1.2.0+8 passes only on stable.
  return channel == ReleaseChannel::Experimental ? order > 0 : order != 0;
}

}  // namespace qm::updater
