// The one-time detection behind the gate of locate.cpp: find an ffmpeg, or
// fetch the pinned build into the data folder.
#include <array>

#include "capture/ffmpeg/archive.h"
#include "capture/ffmpeg/download.h"
#include "capture/ffmpeg/locate.h"
#include "diag/log.h"

namespace qm::capture {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = QM_TARGET("capture::ffmpeg");
constexpr const char* kWorkFolder = "ffmpeg_release_temp";

// The archive is named after the address, but never after a file the
// download folder keeps for itself: an archive called "ffmpeg" would be
// taken for the program.
std::string archive_name(std::string name) {
  constexpr std::array<std::string_view, 4> kReserved = {"ffmpeg", "ffprobe", "ffplay", kWorkFolder};
  for (std::string_view reserved : kReserved)
    if (name == reserved) return name + ".download";
  return name;
}

Result<fs::path> download_fallback() {
  const DownloadSource source = ffmpeg_download_source();
  if (source.url.empty()) return Err("no download address is configured");
  // The program we fetch runs for every clip: without a pinned hash there
  // is nothing to hold the archive against.
  if (source.sha256.empty()) return Err("no SHA-256 is configured for the ffmpeg download");
  TRY(download_address_check(source.url));

  log::info(kTarget, "ffmpeg not found — downloading a fallback build…");
  const fs::path dir = ffmpeg_download_dir();
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Errf("create {}: {}", dir.string(), ec.message());

  auto name = download_file_name(source.url);
  if (!name) return Err("Failed to get filename");
  const fs::path archive = dir / archive_name(*name);
  const std::string digest = TRY(download_to_file(source.url, archive));
  if (digest != source.sha256) return Err("ffmpeg download hash mismatch");

  TRY(ffmpeg_archive_unpack(archive, dir / kWorkFolder, dir));
  auto found = ffmpeg_downloaded_path();
  if (!found) return Err("unpacked archive contained no ffmpeg binary");
  return *found;
}

}  // namespace

void ffmpeg_ensure() {
  switch (ffmpeg_search_and_keep()) {
    case FfmpegFound::Copy:
      return;
    case FfmpegFound::System:
      log::info(kTarget, "ffmpeg ready (system ffmpeg on PATH)");
      return;
    case FfmpegFound::None:
      break;
  }
  Result<fs::path> fetched = Err("");
  try {
    fetched = download_fallback();
  } catch (const std::exception& error) {
    fetched = Err(error.what());
  }
  if (fetched) {
    (void)ffmpeg_search_and_keep();
    log::info(kTarget, "ffmpeg ready at {}", fetched->string());
    return;
  }
  log::warn(kTarget,
            "ffmpeg auto-download failed: {} — clip extraction is disabled; installing ffmpeg with your package "
            "manager will fix this",
            fetched.error());
}

}  // namespace qm::capture
