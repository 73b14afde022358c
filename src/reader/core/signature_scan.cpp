/*
 * Compiles textual byte patterns, finds each one's first match in the module image and computes
 * the address its instruction refers to. The search looks for a pattern's longest wildcard-free
 * run with memmem and checks the whole pattern only around those hits. A pattern that is not found
 * still yields an entry, carrying a note instead of an address.
 */
#include "reader/core/signature_scan.h"

#include <cstring>
#include <string>

#include <fmt/format.h>

#include "reader/memory/reader_error.h"
#include "reader/symbols/signature_pattern.h"

namespace qm::reader {
namespace {

bool matches_at(const std::uint8_t* at, const CompiledPattern& pattern) {
  for (std::size_t i = 0; i < pattern.bytes.size(); ++i)
    if (pattern.compared[i] && at[i] != pattern.bytes[i]) return false;
  return true;
}

ResolvedGlobal resolve_one(std::span<const std::uint8_t> image, std::uint64_t base, std::uint64_t module_size,
                           const SignaturePattern& row) {
  ResolvedGlobal global{std::string(row.name), std::nullopt, std::nullopt, false};
  const auto match = signature_find(image, signature_compile(row.pattern));
  // A match covers only the pattern's own bytes, so this also keeps the four displacement bytes
  // inside the image.
  if (!match || *match + row.displacement_at + 4 > image.size()) {
    global.note = reader_error_display(ReaderError::signature_not_found(std::string(row.name)));
    return global;
  }
  std::int32_t displacement;
  // Copied with memcpy because the displacement can lie at an unaligned position.
  std::memcpy(&displacement, image.data() + *match + row.displacement_at, 4);
  // The displacement counts from the instruction's end. With base 0x1000, match 0x200 and length
  // 7, a displacement of 0x100 gives 0x1307. One of -0x10 is sign-extended first, so the unsigned
  // sum wraps to 0x11F7.
  const std::uint64_t address =
      base + *match + row.instruction_length + static_cast<std::uint64_t>(static_cast<std::int64_t>(displacement));
  global.address = address;
  global.resolved = true;
  if (address < base || address - base >= module_size)
    global.note = fmt::format("resolved {:#x} is outside module image — suspect", address);
  return global;
}

}  // namespace

CompiledPattern signature_compile(std::string_view pattern) {
  CompiledPattern compiled;
  for (PatternToken token = signature_pattern_parse(pattern); token.kind != PatternToken::Kind::End;
       token = signature_pattern_parse(pattern)) {
    compiled.bytes.push_back(token.value);
    compiled.compared.push_back(token.kind == PatternToken::Kind::Byte);
  }
  // For the entity_system pattern the runs are 3 bytes at 0 and 9 bytes at 7, so run_at is 7 and
  // run_length 9. The first of equally long runs wins.
  for (std::size_t at = 0, run = 0; at < compiled.bytes.size(); ++at) {
    run = compiled.compared[at] ? run + 1 : 0;
    if (run > compiled.run_length) {
      compiled.run_length = run;
      compiled.run_at = at + 1 - run;
    }
  }
  return compiled;
}

std::optional<std::size_t> signature_find(std::span<const std::uint8_t> image, const CompiledPattern& pattern) {
  const std::size_t length = pattern.bytes.size();
  if (length == 0 || length > image.size()) return std::nullopt;
  const std::size_t last_start = image.size() - length;
  if (pattern.run_length == 0) return 0;  // all wildcards: the first position matches
  // The run can only lie where a whole match around it fits in the image.
  const std::uint8_t* run = pattern.bytes.data() + pattern.run_at;
  const std::uint8_t* from = image.data() + pattern.run_at;
  // Leaves room for what follows the run: a 10-byte pattern with a 6-byte run at 0 in a 100-byte
  // image stops at 96, not 100.
  const std::uint8_t* end = image.data() + last_start + pattern.run_at + pattern.run_length;
  while (from < end) {
    const void* hit = ::memmem(from, static_cast<std::size_t>(end - from), run, pattern.run_length);
    if (!hit) return std::nullopt;
    const auto* found = static_cast<const std::uint8_t*>(hit);
    const std::size_t start = static_cast<std::size_t>(found - image.data()) - pattern.run_at;
    if (matches_at(image.data() + start, pattern)) return start;
    // Steps one byte, not a whole run, so that overlapping occurrences are tested too.
    from = found + 1;
  }
  return std::nullopt;
}

std::vector<ResolvedGlobal> globals_resolve(std::span<const std::uint8_t> image, std::uint64_t base,
                                            std::uint64_t module_size, std::span<const SignaturePattern> patterns) {
  std::vector<ResolvedGlobal> globals;
  globals.reserve(patterns.size());
  for (const SignaturePattern& row : patterns) globals.push_back(resolve_one(image, base, module_size, row));
  return globals;
}

}  // namespace qm::reader
