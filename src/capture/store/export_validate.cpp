#include <sys/stat.h>

#include "capture/store/export_spec.h"

namespace qm::capture {
namespace {

constexpr double kShortestSegment = 0.5;       // seconds
constexpr double kLongestExport = 30.0 * 60.0;  // seconds

// Only a regular file, through any links, can be a clip: ffmpeg would wait
// for ever on a FIFO, and a device or a folder holds no video. Looking does
// not open it, so a FIFO cannot hold up the check either.
bool clip_file_at(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

Result<double> export_spec_validate(const std::vector<ExportClip>& clips) {
  if (clips.empty()) return Err("No clips to export");
  double total = 0.0;
  for (const ExportClip& clip : clips) {
    if (!clip_file_at(clip.file_path)) return Err("Clip file not found: " + clip.file_path);
    bool kept_any = false;
    for (const Segment& segment : clip.segments) {
      if (!(segment.end > segment.start)) continue;  // reversed or empty spans are not kept
      kept_any = true;
      double length = segment.end - segment.start;
      if (length < kShortestSegment) return Err("A segment is too short (minimum 0.5s)");
      total += length;
    }
    if (!kept_any) return Err("A clip has no selected segments");
  }
  if (total > kLongestExport) return Err("Total export duration exceeds 30 minutes");
  return total;
}

}  // namespace qm::capture
