#pragma once
// The filter graph of an export travels in a file: the graph of a long reel
// (thousands of segments) is longer than one command-line argument may be.
// The file lies in a folder of the job's own, removed with the job.
#include <filesystem>
#include <string>
#include <vector>

#include "util/result.h"

namespace qm::capture {

// A fresh folder under the system's temporary folder, readable by us only,
// removed with everything in it when the object goes.
class ExportScratch {
 public:
  static Result<ExportScratch> make();
  ExportScratch(ExportScratch&& other) noexcept;
  ExportScratch& operator=(ExportScratch&&) = delete;
  ExportScratch(const ExportScratch&) = delete;
  ExportScratch& operator=(const ExportScratch&) = delete;
  ~ExportScratch();

  const std::filesystem::path& dir() const { return dir_; }

 private:
  explicit ExportScratch(std::filesystem::path dir) : dir_(std::move(dir)) {}
  std::filesystem::path dir_;
};

// Writes the graph that follows "-filter_complex" in `args` to a file in
// `dir` and puts "-filter_complex_script" and that file in its place.
// Arguments without a graph stay as they are.
Result<void> export_graph_to_script(std::vector<std::string>& args, const std::filesystem::path& dir);

}  // namespace qm::capture
