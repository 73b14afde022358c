/*
 * Parses, prints and orders semantic versions. semver_parse cuts the build part off first, then
 * the pre-release, and only then splits the three numbers; text() joins the same pieces again, and
 * the ordering never looks at the build part. A rejected version is quoted whole in the error,
 * whichever piece was at fault.
 */
#include "context/semver.h"
#include "util/text.h"

#include <charconv>
#include <vector>

#include <fmt/format.h>

namespace qm::context {
namespace {

Result<std::uint64_t> number(std::string_view part, std::string_view whole) {
  // Leading zeros are not allowed in a version number.
  if (!all_digits(part) || (part.size() > 1 && part[0] == '0')) return Errf("invalid version: {}", whole);
  std::uint64_t value = 0;
  auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // A number too large for 64 bits ends here as an error instead of wrapping.
  if (ec != std::errc() || ptr != part.data() + part.size()) return Errf("invalid version: {}", whole);
  return value;
}

// Returns at least one piece and keeps empty ones: "1..2" gives "1", "" and "2", so callers can
// reject them.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

bool valid_identifiers(std::string_view s) {
  for (auto id : split(s, '.')) {
    if (id.empty() || id.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") !=
                          std::string_view::npos)
      return false;
  }
  return true;
}

}  // namespace

std::string SemVer::text() const {
  std::string out = fmt::format("{}.{}.{}", major, minor, patch);
  if (!pre.empty()) out += "-" + pre;
  if (!build.empty()) out += "+" + build;
  return out;
}

std::strong_ordering SemVer::operator<=>(const SemVer& o) const {
  if (auto c = std::tie(major, minor, patch) <=> std::tie(o.major, o.minor, o.patch); c != 0) return c;
  // True orders above false, so 1.0.0 is above 1.0.0-rc, and two plain releases are equal.
  if (pre.empty() || o.pre.empty()) return pre.empty() <=> o.pre.empty();
  auto a = split(pre, '.');
  auto b = split(o.pre, '.');
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    bool an = all_digits(a[i]), bn = all_digits(b[i]);
    if (an && bn) {
      // Nothing is converted, so long digit runs cannot overflow: "10" beats "9" by length, "12"
      // beats "11" as text.
      if (a[i].size() != b[i].size()) return a[i].size() <=> b[i].size();
      if (auto c = a[i].compare(b[i]) <=> 0; c != 0) return c;
    } else if (an != bn) {
      return an ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = a[i].compare(b[i]) <=> 0; c != 0) {
      return c;
    }
  }
  // When all shared identifiers are equal the longer list wins: alpha.1 is above alpha.
  return a.size() <=> b.size();
}

Result<SemVer> semver_parse(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  // The plus sign has to be found before the dash, since a build part may hold dashes: 1.0.0+a-b
  // has no pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
    if (!valid_identifiers(v.build)) return Errf("invalid version: {}", text);
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
    if (!valid_identifiers(v.pre)) return Errf("invalid version: {}", text);
  }
  auto parts = split(core, '.');
  if (parts.size() != 3) return Errf("invalid version: {}", text);
  v.major = TRY(number(parts[0], text));
  v.minor = TRY(number(parts[1], text));
  v.patch = TRY(number(parts[2], text));
  return v;
}

}  // namespace qm::context
