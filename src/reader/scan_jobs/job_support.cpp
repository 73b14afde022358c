/*
 * Small helpers that turn failure into a plain fallback or an empty optional: a cache file that
 * cannot be used, a process that cannot be opened, a JSON value of the wrong kind. Callers can go
 * on without handling errors.
 */
#include "reader/scan_jobs/job_support.h"

#include <charconv>

#include "reader/metadata/cache_files.h"
#include "reader/metadata/metadata_capture.h"
#include "util/text.h"

namespace qm::reader {

Json cached_document_or(std::string_view file, Json fallback) {
  std::optional<Json> stored = metadata_cache_read(file);
  return stored ? std::move(*stored) : std::move(fallback);
}

std::optional<ProcessMemory> job_process_open(std::uint32_t pid) {
  ReadResult<ProcessMemory> opened = game_process_open_for_read(pid);
  if (!opened) {
    reader_error_drop(std::move(opened));
    return std::nullopt;
  }
  return std::move(*opened);
}

std::optional<std::uint64_t> json_non_negative(const Json& value) {
  // Tested first because an unsigned value also counts as an integer, and one above the signed
  // 64-bit maximum would look negative in the next test.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return value.get<std::uint64_t>();
  return std::nullopt;
}

std::uint32_t json_member_low_u32(const Json& object, std::string_view key) {
  const Json* member = object.is_object() ? json_member(object, key) : nullptr;
  if (!member) return 0;
  // Higher bits are cut off, not rejected: 4294967297 gives 1.
  return static_cast<std::uint32_t>(json_non_negative(*member).value_or(0));
}

std::optional<std::uint64_t> decimal_text_u64(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string_view digits = value.get_ref<const std::string&>();
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || !all_digits(digits)) return std::nullopt;
  std::uint64_t parsed = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
  // Digits alone are not enough: 18446744073709551616 is one past the 64-bit range, so from_chars
  // reports an error and the result is nothing.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return parsed;
}

}  // namespace qm::reader
