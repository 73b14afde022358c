#pragma once
// The filter graph of an export travels in a file: the graph of a long reel
// (thousands of segments) is longer than one command-line argument may be.
// The file lies in a folder of the job's own, removed with the job.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/owned_fd.h"
#include "util/result.h"

namespace qm::capture {

// A fresh folder under the system's temporary folder, readable by us only,
// removed with everything in it when the object goes. The folder is locked
// (flock) while the object holds it, so a folder whose lock can be taken
// belongs to a job that is gone.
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
  ExportScratch(std::filesystem::path dir, platform::OwnedFd lock) : dir_(std::move(dir)), lock_(std::move(lock)) {}
  std::filesystem::path dir_;
  platform::OwnedFd lock_;
};

// Removes the folders of ours that ExportScratch made in the system's
// temporary folder for jobs that are gone (a run that was killed leaves
// them), each logged. Folders of other users, and of jobs still running in
// any instance of the program, are left alone.
void export_scratch_leftovers_remove();

// Writes the graph that follows "-filter_complex" in `args` to a file in
// `dir` and puts "-filter_complex_script" and that file in its place.
// Arguments without a graph stay as they are.
Result<void> export_graph_to_script(std::vector<std::string>& args, const std::filesystem::path& dir);

}  // namespace qm::capture
