/*
 * Compares two JSON trees recursively. json_equal settles integers first, then demands equal types
 * and hands objects and arrays to helpers that call it back for each member or element, so the
 * first difference ends the walk.
 */
#include "util/json_equal.h"

namespace qm {
namespace {

bool integer_equal(const Json& a, const Json& b) {
  // Signed and unsigned storage are one kind; a negative value can only
  // equal another negative value.
  if (a.is_number_unsigned() && b.is_number_unsigned()) return a.get<std::uint64_t>() == b.get<std::uint64_t>();
  // The sign test must come before the unsigned read: -1 read as uint64 is 18446744073709551615
  // and would equal that stored value.
  if (a.is_number_unsigned()) return b.get<std::int64_t>() >= 0 && a.get<std::uint64_t>() == b.get<std::uint64_t>();
  if (b.is_number_unsigned()) return a.get<std::int64_t>() >= 0 && a.get<std::uint64_t>() == b.get<std::uint64_t>();
  return a.get<std::int64_t>() == b.get<std::int64_t>();
}

bool object_equal(const Json& a, const Json& b) {
  // With equal sizes, finding each key of `a` in `b` leaves no room for an extra key in `b`.
  if (a.size() != b.size()) return false;
  for (auto it = a.begin(); it != a.end(); ++it) {
    auto other = b.find(it.key());
    if (other == b.end() || !json_equal(*it, *other)) return false;
  }
  return true;
}

bool array_equal(const Json& a, const Json& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!json_equal(a[i], b[i])) return false;
  return true;
}

}  // namespace

bool json_equal(const Json& a, const Json& b) {
  // Must precede the type comparison: a signed 5 and an unsigned 5 have different type() values
  // yet are equal.
  if (a.is_number_integer() || b.is_number_integer())
    return a.is_number_integer() && b.is_number_integer() && integer_equal(a, b);
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Json::value_t::object: return object_equal(a, b);
    case Json::value_t::array: return array_equal(a, b);
    case Json::value_t::number_float: return a.get<double>() == b.get<double>();
    default: return a == b;
  }
}

}  // namespace qm
