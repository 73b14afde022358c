/*
 * Turns a clip into the labels of its audio streams plus one separate file for each stream after
 * the first, reusing files cut earlier. A request reads the clip's row, settles the labels,
 * derives the file names from clip id and stream index, and only then takes the cache lock to
 * check, cut and prune in one stretch. The names are the sole link between a cached file and its
 * clip, so pruning recognises the served clip by prefix. Requests share the cache folder and the
 * mutex that guards it; prune_cache relies on its caller holding that mutex, and
 * clip_tracks_cache_prune is the way in for callers that do not.
 */
#include "capture/commands/clip_audio_tracks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <system_error>
#include <tuple>

#include <fmt/format.h>

#include "capture/commands/command_state.h"
#include "capture/ffmpeg/command.h"
#include "capture/ffmpeg/probe.h"
#include "capture/manager.h"
#include "capture/store/capture_settings.h"
#include "capture/store/clip_metadata.h"
#include "capture/store/clip_rows.h"
#include "commands/owners.h"
#include "commands/subsystem.h"
#include "diag/timing.h"
#include "util/record_table.h"
#include "util/utf8.h"

namespace qm::capture {
namespace fs = std::filesystem;

namespace {

// Used for the timing record only: an extraction that takes longer is not stopped.
constexpr auto kSidecarBudget = std::chrono::milliseconds(1500);

// Held from the presence check of a request's files to the end of its prune.
std::mutex& track_cache_lock() {
  static std::mutex lock;
  return lock;
}

// lstat looks at the entry itself, so a link counts even when its target is gone. Any failure of
// the call counts as nothing there.
bool something_at(const fs::path& path) {
  struct stat info{};
  return ::lstat(path.c_str(), &info) == 0;
}

// Follows links, unlike something_at, and treats a zero-length file as missing, so an empty
// leftover leads to a new extraction.
bool present_and_filled(const fs::path& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 && info.st_size > 0;
}

// A stored list is used without opening the file, and a stored but empty list counts as none.
// Failing to store probed labels is ignored: this request already has them, and the next one can
// probe again.
std::vector<std::string> track_labels(ClipStore& clips, const ClipRecord& clip) {
  if (clip.audio_tracks && !clip.audio_tracks->empty()) return *clip.audio_tracks;
  auto probe = media_probe(clip.file_path);
  // A probe that cannot run counts as a file without audio.
  std::vector<std::string> labels =
      audio_track_labels_build(probe ? probe->audio_titles : std::vector<std::optional<std::string>>{});
  // Not stored: probed again next time.
  if (!labels.empty()) (void)clip_audio_tracks_set(clips, clip.id, labels);
  return labels;
}

struct CacheEntry {
  std::string name;
  std::uint64_t size = 0;
  struct timespec accessed{};
  // Belongs to the clip being served: counted in the total but never deleted.
  bool served = false;
};

// Compares seconds first and nanoseconds only on a tie: 10 s 900 ns comes before 11 s 5 ns. The
// oldest access sorts to the front, where pruning begins.
bool accessed_earlier(const CacheEntry& a, const CacheEntry& b) {
  return std::tie(a.accessed.tv_sec, a.accessed.tv_nsec) < std::tie(b.accessed.tv_sec, b.accessed.tv_nsec);
}

// The regular files of the folder in listing order; links, folders and
// entries that vanish while listed are left out.
std::vector<CacheEntry> cache_entries(const fs::path& folder, std::string_view served_prefix) {
  std::vector<CacheEntry> out;
  // A folder that does not exist yet gives an empty list, hence a total of 0 and nothing to prune.
  DIR* listing = ::opendir(folder.c_str());
  if (!listing) return out;
  while (const dirent* entry = ::readdir(listing)) {
    // Copied at once, because the next readdir may overwrite the entry.
    std::string name = entry->d_name;
    struct stat info{};
    if (::fstatat(::dirfd(listing), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
      continue;
    out.push_back({name, static_cast<std::uint64_t>(info.st_size), info.st_atim, name.starts_with(served_prefix)});
  }
  ::closedir(listing);
  return out;
}

// With the cache lock held.
void prune_cache(std::int64_t served_clip_id) {
  // std::mutex is not recursive: clip_audio_tracks calls this function with the lock held, so
  // locking here again would be an error.
  const fs::path folder = clip_tracks_dir();
  // The "_t" closes the number: the prefix for clip 1 is "clip_1_t", which does not match
  // "clip_12_t1.m4a".
  std::vector<CacheEntry> entries = cache_entries(folder, fmt::format("clip_{}_t", served_clip_id));
  std::uint64_t total = 0;
  for (const CacheEntry& entry : entries) total += entry.size;
  if (total <= kTrackCacheCapBytes) return;
  // Access times under relatime are coarse; equal ones keep listing order.
  std::ranges::stable_sort(entries, accessed_earlier);
  for (const CacheEntry& entry : entries) {
    // Checked before each deletion, so no more goes than needed: from 600,000,000 bytes, removing
    // the oldest file of 100,000,000 leaves 500,000,000, and the next round returns. If the served
    // clip's files alone exceed the cap, the loop simply runs out of candidates.
    if (total <= kTrackCacheCapBytes) return;
    if (entry.served) continue;
    std::error_code ec;
    // Only a file removed by this very call lowers the total. remove answers false without an
    // error for one already gone, and a file that cannot be deleted is passed over for the next
    // oldest.
    if (!fs::remove(folder / entry.name, ec) || ec) continue;
    total -= std::min(total, entry.size);
  }
}

struct TracksOfClip {
  std::int64_t id = 0;
};

// {"labels": [...], "tracks": [{"index", "label", "path"}, ...]}, the paths
// as text the page can show.
struct ClipTrackReply {
  std::uint32_t index = 0;
  std::string label;
  std::string path;
};
struct ClipAudioTracksReply {
  std::vector<std::string> labels;
  // Shorter than `labels` by one when filled: tracks[0] belongs to labels[1]. Use `index`, not the
  // position, to match them.
  std::vector<ClipTrackReply> tracks;
};

const record::Codec& codec_for(record::Tag<TracksOfClip>) {
  static const record::RecordCodec codec("TracksOfClip", {record::required<&TracksOfClip::id>("id")});
  return codec;
}
const record::Codec& codec_for(record::Tag<ClipTrackReply>) {
  static const record::RecordCodec codec("ClipAudioTrack", {
                                                               record::required<&ClipTrackReply::index>("index"),
                                                               record::required<&ClipTrackReply::label>("label"),
                                                               record::required<&ClipTrackReply::path>("path"),
                                                           });
  return codec;
}
const record::Codec& codec_for(record::Tag<ClipAudioTracksReply>) {
  static const record::RecordCodec codec("ClipAudioTracks", {
                                                                record::required<&ClipAudioTracksReply::labels>("labels"),
                                                                record::required<&ClipAudioTracksReply::tracks>("tracks"),
                                                            });
  return codec;
}

Result<ClipAudioTracksReply> audio_tracks(commands::CommandContext& c, const TracksOfClip& args,
                                          CaptureManager& manager) {
  auto clips = TRY(command_clip_store(c, manager));
  ClipAudioTracks found = TRY(clip_audio_tracks(*clips, args.id));
  ClipAudioTracksReply reply{std::move(found.labels), {}};
  for (ClipTrackFile& track : found.tracks)
    reply.tracks.push_back({track.index, std::move(track.label), utf8_lossy(track.path.string())});
  return reply;
}

}  // namespace

Result<ClipAudioTracks> clip_audio_tracks(ClipStore& clips, std::int64_t clip_id) {
  auto rows = clip_rows_query(clips, kClipById, {clip_id});
  // A failed query and an id without a row get the same answer.
  if (!rows || rows->empty()) return Errf("clip {} not found", clip_id);
  // Refers into `rows`, which must therefore outlive every use of `clip` below.
  const ClipRecord& clip = rows->front();
  // Stored labels could be served without the recording, so this check is what turns a deleted
  // file into an error.
  if (!something_at(clip.file_path)) return Err("clip file not found: " + clip.file_path);

  ClipAudioTracks out;
  out.labels = track_labels(clips, clip);
  // With one stream or none there is nothing to separate, so the lock and ffmpeg are left alone.
  if (out.labels.size() < 2) return out;

  const fs::path folder = clip_tracks_dir();
  std::vector<std::uint32_t> indices;
  std::vector<fs::path> paths;
  // Starts at 1 because stream 0 gets no file. Three labels of clip 7 give clip_7_t1.m4a and
  // clip_7_t2.m4a. `indices` and `paths` grow in step, as clip_track_extract pairs them by
  // position.
  for (std::uint32_t index = 1; index < out.labels.size(); ++index) {
    indices.push_back(index);
    paths.push_back(folder / fmt::format("clip_{}_t{}.m4a", clip_id, index));
    out.tracks.push_back({index, out.labels[index], paths.back()});
  }

  std::lock_guard lock(track_cache_lock());
  // All or nothing: a single missing file has the whole set cut again, overwriting the others.
  // When all are present, no pruning takes place either.
  if (std::ranges::all_of(paths, present_and_filled)) return out;
  const MonoTime started = mono_now();
  auto extracted = clip_track_extract(clip.file_path, indices, paths);
  diag::timing_span("clip.audio_sidecars", kSidecarBudget, started);
  if (!extracted) return Unexpected(extracted.error());
  // Comes after the extraction so that the new files count towards the total; passing the clip's
  // id keeps them from being deleted straight away.
  prune_cache(clip_id);
  return out;
}

Result<void> clip_track_extract(const fs::path& source, const std::vector<std::uint32_t>& indices,
                                const std::vector<fs::path>& outputs) {
  if (indices.size() != outputs.size() || outputs.empty()) return Ok();
  if (!something_at(source)) return Err("clip not found: " + source.string());
  std::error_code ec;
  // Only the first output's folder is created, so all outputs are expected to share it. A failure
  // here surfaces later, when ffmpeg cannot write.
  fs::create_directories(outputs.front().parent_path(), ec);

  auto command = TRY(ffmpeg_command());
  command.args({"-i", ffmpeg_file_arg(source)});
  // ffmpeg applies output options to the next output named, so they are repeated for each file.
  // Indices {1, 2} give "-map 0:a:1 ..." with the first path, then "-map 0:a:2 ..." with the
  // second.
  for (std::size_t k = 0; k < indices.size(); ++k)
    command.args({"-map", fmt::format("0:a:{}", indices[k]), "-c", "copy", "-movflags", "+faststart", "-y",
                  ffmpeg_file_arg(outputs[k])});
  // Standard error is drained while waiting: an unread pipe would stall
  // ffmpeg, and its log lines are no business of our own output.
  if (auto started = command.start(); !started) return Err("ffmpeg spawn failed: " + started.error());
  auto status = command.wait();
  if (!status) return Err("ffmpeg wait failed: " + status.error());
  // A successful exit is not enough: each output must also exist. That is why the message below
  // can report exit code 0.
  const bool written = status->success() && std::ranges::all_of(outputs, something_at);
  if (!written)
    return Errf("audio track extraction failed ({}) for {}", status->success() ? "exit code: 0" : status->text(),
                source.string());
  return Ok();
}

void clip_tracks_cache_prune(std::int64_t served_clip_id) {
  std::lock_guard lock(track_cache_lock());
  prune_cache(served_clip_id);
}

void register_clip_audio_track_commands(commands::CommandTable& table) {
  using commands::Declared, commands::Mode;
  commands::Subsystem capture(table, commands::owners::kCaptureCommands);
  // The handler may sit through a whole ffmpeg run, or wait on the lock for another request's run,
  // so it needs a thread that can block.
  capture.command({"clip_audio_tracks", Declared::Async, Mode::Async}, audio_tracks);
}

}  // namespace qm::capture
