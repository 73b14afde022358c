#pragma once
// What the scan jobs share: their answers from the cache when they cannot
// run, the game opened for one run, and readings of stored JSON.
#include <cstdint>
#include <optional>
#include <string_view>

#include "reader/memory/process_memory.h"
#include "util/json.h"

namespace qm::reader {

// The cache file's document as stored, or `fallback` when it is missing or
// does not parse.
Json cached_document_or(std::string_view file, Json fallback);

// The game opened for one run; nothing (the error released) when it cannot
// be opened.
std::optional<ProcessMemory> job_process_open(std::uint32_t pid);

// A JSON integer that is not negative; nothing for any other value.
std::optional<std::uint64_t> json_non_negative(const Json& value);
// The member's low 32 bits when it is such an integer, else 0.
std::uint32_t json_member_low_u32(const Json& object, std::string_view key);

// Text that reads as an unsigned decimal of 64 bits, one leading "+"
// allowed; nothing for anything else (an empty text too).
std::optional<std::uint64_t> decimal_text_u64(const Json& value);

}  // namespace qm::reader
