#pragma once
// What the program under test wrote to its session logs: every ".log" file
// in the data folder's log folder, concatenated, and how often a text
// stands in it.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace qm::test {

inline std::string session_logs(const std::filesystem::path& data_dir) {
  std::string all;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(data_dir / "quillmarsh-companion" / "logs", ec)) {
    if (entry.path().extension() != ".log") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    all += text.str();
  }
  return all;
}

inline std::size_t occurrences(const std::string& haystack, const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = haystack.find(text); at != std::string::npos; at = haystack.find(text, at + 1)) ++n;
  return n;
}

}  // namespace qm::test
