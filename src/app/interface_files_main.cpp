// Writes the interface's side of the program's command and event tables
// into a folder: command-table.json and the TypeScript files the interface
// keeps under webui/src/services/generated/ (scripts/refresh-interface
// copies them there).
#include <cstdio>

#include "app/app_commands.h"
#include "commands/interface_files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  qm::commands::CommandTable table;
  qm::app::register_all_commands(table);
  auto files = qm::commands::interface_files(table);
  if (files) {
    if (auto written = qm::commands::write_interface_files(*files, argv[1]); !written) files = qm::Err(written.error());
  }
  if (!files) {
    std::fprintf(stderr, "interface files: %s\n", files.error().c_str());
    return 1;
  }
  return 0;
}
