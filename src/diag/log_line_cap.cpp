#include "diag/log_line_cap.h"

#include <fmt/format.h>

#include "util/utf8.h"

namespace qm::diag {

std::string log_line_capped(std::string line, std::size_t cap) {
  if (line.size() <= cap) return line;
  // The marker's length depends on the count it names; the longest count
  // (the whole line) gives a cut that always leaves room for it.
  std::size_t room = fmt::format(" [... {} bytes cut]", line.size()).size();
  std::size_t keep = cap > room ? cap - room : 0;
  keep = utf8_cut_length(line, keep);
  std::size_t cut = line.size() - keep;
  line.resize(keep);
  line += fmt::format(" [... {} bytes cut]", cut);
  return line;
}

}  // namespace qm::diag
