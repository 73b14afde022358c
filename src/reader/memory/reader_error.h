#pragma once
// The one error of every read of the game: what the user finally sees of a
// reader failure (the reader status, a global's note, log lines) is its
// display text.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace qm::reader {

struct ReaderError {
  enum class Kind : std::uint8_t {
    ProcessNotFound,
    ModuleNotFound,
    OpenProcess,
    NullPointer,
    ReadFailed,
    SignatureNotFound,
    Schema,
    NotAttached,
    Other,
  };

  Kind kind = Kind::Other;
  std::string text;           // OpenProcess, SignatureNotFound, Schema, Other
  std::uint64_t address = 0;  // ReadFailed
  std::uint64_t size = 0;     // ReadFailed

  static ReaderError process_not_found() { return {Kind::ProcessNotFound}; }
  static ReaderError module_not_found() { return {Kind::ModuleNotFound}; }
  static ReaderError open_process(std::string text) { return {Kind::OpenProcess, std::move(text)}; }
  static ReaderError null_pointer() { return {Kind::NullPointer}; }
  static ReaderError read_failed(std::uint64_t address, std::uint64_t size) {
    return {Kind::ReadFailed, {}, address, size};
  }
  static ReaderError signature_not_found(std::string pattern_name) {
    return {Kind::SignatureNotFound, std::move(pattern_name)};
  }
  static ReaderError schema(std::string text) { return {Kind::Schema, std::move(text)}; }
  static ReaderError not_attached() { return {Kind::NotAttached}; }
  static ReaderError other(std::string text) { return {Kind::Other, std::move(text)}; }

  bool operator==(const ReaderError&) const = default;
};

template <typename T>
using ReadResult = std::expected<T, ReaderError>;

// What a developer command answers in place of what it reads, as its error
// or its text, when there is no game to read.
inline constexpr std::string_view kNotAttachedText = "not attached";

// "failed to read 8 bytes at 0x1000", "schema: …", an Other's text alone.
std::string reader_error_display(const ReaderError& error);

// The structural form for debug logs: `NotAttached`, `Schema("…")` with the
// text quoted and escaped, `ReadFailed { address: 4096, size: 8 }`.
std::string reader_error_debug(const ReaderError& error);

}  // namespace qm::reader
