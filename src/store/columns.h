#pragma once
// Typed reads of the columns of a result row. A value of another storage
// class is an error that names the column, in the words every reader of a
// row uses: "Invalid column type Null at index: 4, name: timestamp".
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "store/db.h"
#include "util/result.h"

namespace qm::store {

// "Null", "Integer", "Real", "Text" or "Blob".
std::string_view storage_name(const Value& value);

// INTEGER only.
Result<std::int64_t> column_integer(const Row& row, std::size_t index, std::string_view name);
// INTEGER or NULL.
Result<std::optional<std::int64_t>> column_integer_or_null(const Row& row, std::size_t index, std::string_view name);
// TEXT only.
Result<std::string> column_text(const Row& row, std::size_t index, std::string_view name);
// TEXT or NULL.
Result<std::optional<std::string>> column_text_or_null(const Row& row, std::size_t index, std::string_view name);
// REAL, INTEGER (as a float) or NULL.
Result<std::optional<double>> column_real_or_null(const Row& row, std::size_t index, std::string_view name);

// Column 0 of the first row when it is text; nothing for no rows, another
// storage class, or a failed query.
std::optional<std::string> first_text(const Result<std::vector<Row>>& rows);

// Runs one statement and maps every row with `map(const Row&) -> Result<T>`.
// The first failure (SQLite's, or the map's) is the result, and the rows
// mapped before it are dropped.
template <typename Map>
auto query_mapped(Connection& db, std::string_view sql, const Params& params, Map&& map,
                  Prepare mode = Prepare::Cached)
    -> Result<std::vector<typename std::invoke_result_t<Map, const Row&>::value_type>> {
  std::vector<typename std::invoke_result_t<Map, const Row&>::value_type> out;
  std::optional<std::string> row_error;
  TRY(db.query_each(sql, params, [&](const Row& row) {
    auto mapped = map(row);
    if (!mapped) {
      row_error = std::move(mapped).error();
      return false;
    }
    out.push_back(std::move(*mapped));
    return true;
  }, mode));
  if (row_error) return Unexpected(std::move(*row_error));
  return out;
}

}  // namespace qm::store
