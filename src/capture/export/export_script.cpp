#include "capture/export/export_script.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "capture/ffmpeg/command.h"
#include "platform/file_io.h"

namespace qm::capture {
namespace fs = std::filesystem;

Result<ExportScratch> ExportScratch::make() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / "quillmarsh-export-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return Err("the export's temporary folder cannot be made: " + std::string(std::strerror(errno)));
  return ExportScratch(fs::path(pattern));
}

ExportScratch::ExportScratch(ExportScratch&& other) noexcept : dir_(std::exchange(other.dir_, {})) {}

ExportScratch::~ExportScratch() {
  if (dir_.empty()) return;
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

Result<void> export_graph_to_script(std::vector<std::string>& args, const fs::path& dir) {
  auto flag = std::find(args.begin(), args.end(), "-filter_complex");
  if (flag == args.end() || std::next(flag) == args.end()) return Ok();
  const fs::path script = dir / "filter_graph.txt";
  if (auto written = platform::write_file_replacing(script, *std::next(flag)); !written)
    return Err("the export's filter graph cannot be written: " + written.error());
  *flag = "-filter_complex_script";
  *std::next(flag) = ffmpeg_file_arg(script);
  return Ok();
}

}  // namespace qm::capture
