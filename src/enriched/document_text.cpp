/*
 * Writes a JSON document as indented text, two spaces per level. One recursive function appends to
 * a single string, choosing by value type: containers put each member on its own line and recurse
 * one level deeper, and scalars are written in place. Empty containers stay on one line.
 */
#include <charconv>

#include "enriched/enriched_match.h"
#include "util/json_writer.h"
#include "util/number_text.h"

namespace qm::enriched {
namespace {

void newline(std::string& out, int depth) {
  out += '\n';
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

template <typename Int>
void append_integer(std::string& out, Int value) {
  // A 64-bit integer needs at most 20 characters, sign included. to_chars writes no terminator, so
  // the returned end pointer marks the length.
  char buffer[24];
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

void append_pretty(std::string& out, const Json& value, int depth) {
  switch (value.type()) {
    case Json::value_t::object: {
      if (value.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        // The comma goes before every member except the first, so none trails the last one.
        if (!first) out += ',';
        first = false;
        newline(out, depth + 1);
        append_json_string(out, key);
        out += ": ";
        append_pretty(out, member, depth + 1);
      }
      // Back at the container's own depth, so the closing brace lines up with the line that opened
      // it.
      newline(out, depth);
      out += '}';
      return;
    }
    case Json::value_t::array: {
      if (value.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ',';
        first = false;
        newline(out, depth + 1);
        append_pretty(out, item, depth + 1);
      }
      newline(out, depth);
      out += ']';
      return;
    }
    case Json::value_t::string:
      append_json_string(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
      append_integer(out, value.get<std::int64_t>());
      return;
    // Kept apart from signed integers because values above the signed 64-bit maximum would
    // otherwise come out negative.
    case Json::value_t::number_unsigned:
      append_integer(out, value.get<std::uint64_t>());
      return;
    case Json::value_t::number_float:
      append_float64(out, value.get<double>());
      return;
    // Null lands here, as does any type without a case above.
    default:
      out += "null";
      return;
  }
}

}  // namespace

std::string enriched_document_text(const EnrichedMatch& document) {
  std::string out;
  append_pretty(out, document, 0);
  return out;
}

}  // namespace qm::enriched
