/*
 * Reads single columns of a result row as a wanted type, answering a mismatch with an error
 * instead of a silent conversion. The column readers take the value through column_at, which
 * checks the bounds, then test its storage class and end in wrong_type when nothing fits. The
 * nullable ones return a successful Result around an empty optional for NULL, so absent data and
 * failure stay apart.
 */
#include "store/columns.h"

#include <fmt/format.h>

namespace qm::store {
namespace {

// The pointer refers into `row`, so it is good only while that row lives.
Result<const Value*> column_at(const Row& row, std::size_t index, std::string_view name) {
  if (index >= row.size()) return Errf("Invalid column index: {}, name: {}", index, name);
  return &row[index];
}

Unexpected wrong_type(const Value& value, std::size_t index, std::string_view name) {
  return Errf("Invalid column type {} at index: {}, name: {}", storage_name(value), index, name);
}

}  // namespace

std::string_view storage_name(const Value& value) {
  if (value.is_null()) return "Null";
  if (value.integer()) return "Integer";
  if (value.real()) return "Real";
  if (value.text()) return "Text";
  return "Blob";
}

// An empty string is still text and comes back as a filled optional; only a caller that checks
// `rows` itself can tell a failed query from no rows.
std::optional<std::string> first_text(const Result<std::vector<Row>>& rows) {
  if (!rows || rows->empty() || rows->front().size() == 0) return std::nullopt;
  const std::string* text = rows->front()[0].text();
  if (!text) return std::nullopt;
  return *text;
}

// A REAL is refused even when it is whole: 3.0 is an error here, not 3.
Result<std::int64_t> column_integer(const Row& row, std::size_t index, std::string_view name) {
  const Value& value = *TRY(column_at(row, index, name));
  if (auto i = value.integer()) return *i;
  return wrong_type(value, index, name);
}

Result<std::optional<std::int64_t>> column_integer_or_null(const Row& row, std::size_t index, std::string_view name) {
  const Value& value = *TRY(column_at(row, index, name));
  if (value.is_null()) return std::optional<std::int64_t>{};
  if (auto i = value.integer()) return std::optional<std::int64_t>(*i);
  return wrong_type(value, index, name);
}

Result<std::string> column_text(const Row& row, std::size_t index, std::string_view name) {
  const Value& value = *TRY(column_at(row, index, name));
  if (const std::string* text = value.text()) return *text;
  return wrong_type(value, index, name);
}

Result<std::optional<std::string>> column_text_or_null(const Row& row, std::size_t index, std::string_view name) {
  const Value& value = *TRY(column_at(row, index, name));
  if (value.is_null()) return std::optional<std::string>{};
  if (const std::string* text = value.text()) return std::optional<std::string>(*text);
  return wrong_type(value, index, name);
}

Result<std::optional<double>> column_real_or_null(const Row& row, std::size_t index, std::string_view name) {
  const Value& value = *TRY(column_at(row, index, name));
  if (value.is_null()) return std::optional<double>{};
  if (auto d = value.real()) return std::optional<double>(*d);
  // A whole number may be stored as INTEGER, so 3 reads as 3.0. Beyond 2^53 the conversion can
  // round.
  if (auto i = value.integer()) return std::optional<double>(static_cast<double>(*i));
  return wrong_type(value, index, name);
}

}  // namespace qm::store
