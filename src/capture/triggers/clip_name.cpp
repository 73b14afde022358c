/*
 * Makes and reads the names a clip file goes through. clip_name_reserve claims a free visible name
 * by creating it empty, clip_staged_names derives the hidden working names from its stem, and
 * clip_staged_parse turns a hidden name found on disk back into stem, kind and stage. The endings
 * those last two use must stay in step, or the leftover sweep no longer recognises what a save
 * left behind.
 */
#include "capture/triggers/clip_name.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace qm::capture {

namespace {

// Far more saves than one match can close in one millisecond.
constexpr int kMaxNameAttempts = 1000;

// Consumes a run of at least one ASCII digit at the front of `text`.
bool digits_taken(std::string_view& text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  text.remove_prefix(n);
  return n > 0;
}

}  // namespace

// "123-1700-2.mp4" and "unknown-1700.mp4" pass; "123.mp4" and "123-1700-.mp4" do not.
bool clip_file_name_ours(std::string_view name) {
  if (name.starts_with("unknown")) name.remove_prefix(7);
  else if (!digits_taken(name)) return false;
  if (!name.starts_with('-')) return false;
  name.remove_prefix(1);
  if (!digits_taken(name)) return false;
  if (name.starts_with('-')) {
    name.remove_prefix(1);
    if (!digits_taken(name)) return false;
  }
  return name == ".mp4";
}

namespace {

std::string_view kind_word(ClipKind kind) { return kind == ClipKind::Match ? "match" : "clip"; }

}  // namespace

ClipStagedNames clip_staged_names(const std::filesystem::path& folder, std::string_view stem, ClipKind kind) {
  // The stem "123-1700" of a match gives ".123-1700.match.tmp.mp4" and ".123-1700.match.part.mp4".
  // All the names share one folder, so a rename between them stays within it.
  const std::string hidden = fmt::format(".{}.{}", stem, kind_word(kind));
  return {folder / (std::string(stem) + ".mp4"), folder / (hidden + ".tmp.mp4"), folder / (hidden + ".part.mp4"),
          folder / fmt::format(".{}.match.frag.mp4", stem)};
}

std::optional<ClipStaged> clip_staged_parse(std::string_view name) {
  if (!name.starts_with('.')) return std::nullopt;
  name.remove_prefix(1);
  struct Ending {
    std::string_view text;
    ClipKind kind;
    ClipStage stage;
  };
  static constexpr Ending kEndings[] = {
      {".clip.tmp.mp4", ClipKind::Highlight, ClipStage::Writing},   {".clip.part.mp4", ClipKind::Highlight, ClipStage::Written},
      {".match.tmp.mp4", ClipKind::Match, ClipStage::Writing},      {".match.part.mp4", ClipKind::Match, ClipStage::Written},
      {".match.frag.mp4", ClipKind::Match, ClipStage::MovedRecording},
  };
  // No ending is the tail of another, so the order of the table does not matter.
  for (const Ending& ending : kEndings) {
    if (!name.ends_with(ending.text)) continue;
    const std::string stem(name.substr(0, name.size() - ending.text.size()));
    // The stem has to form a valid clip name as well, so hidden files that merely share an ending
    // are refused.
    if (!clip_file_name_ours(stem + ".mp4")) return std::nullopt;
    return ClipStaged{stem, ending.kind, ending.stage};
  }
  return std::nullopt;
}

std::string clip_id_part(std::string_view match_id) {
  std::string digits;
  // Keeps the digits wherever they stand: "manual1700" gives "1700".
  for (char c : match_id)
    if (c >= '0' && c <= '9') digits += c;
  return digits.empty() ? "unknown" : digits;
}

Result<ClipName> clip_name_reserve(const std::filesystem::path& folder, std::string_view id_part,
                                   std::uint64_t unix_ms) {
  const std::string base = fmt::format("{}-{}", id_part, unix_ms);
  for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
    ClipName name;
    // The second attempt adds "-2", the form clip_file_name_ours accepts as a suffix.
    name.stem = attempt == 1 ? base : fmt::format("{}-{}", base, attempt);
    name.path = folder / (name.stem + ".mp4");
    // O_EXCL checks and creates in one step, so two saves in the same millisecond cannot get the
    // same name. The empty file stays behind as the claim.
    const int fd = ::open(name.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    // Only a taken name is worth another attempt; other errors, such as a missing folder, are
    // returned at once.
    if (errno != EEXIST) return Errf("cannot create {}: {}", name.path.string(), std::strerror(errno));
  }
  return Errf("no free clip name for {} in {}", base, folder.string());
}

}  // namespace qm::capture
