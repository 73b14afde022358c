// Writes the command table as JSON for the interface's tests, which check
// the interface's typed command map against it.
#include <cstdio>
#include <fstream>

#include "commands/command_rows.h"

// Builds a JSON array with one object per command row and writes it, indented, to the path given
// as the single argument. It lists the rows alone, not commands declared by their registration.
// The exit code is 2 for wrong usage, 1 for a failed write and 0 otherwise.
int main(int argc, char** argv) {
  using namespace qm::commands;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <command-table.json>\n", argv[0]);
    return 2;
  }
  qm::Json rows = qm::Json::array();
  for (const CommandRow& row : command_rows()) {
    qm::Json states = qm::Json::array();
    for (const StateSpec& state : row.states) states.push_back({{"type", state.type}, {"param", state.param}});
    qm::Json args = qm::Json::array();
    for (const ArgSpec& arg : row.args)
      args.push_back({{"key", arg.key}, {"type", arg_type_name(arg.type)}, {"optional", arg.optional}});
    // "mode" is the declared word and "pool" comes from the mode the body runs under, so a command
    // declared sync can still be listed as running on a pool.
    rows.push_back({{"name", row.name},
                    {"owner", row.owner},
                    {"mode", declared_name(row.declared)},
                    {"pool", runs_on_pool(row.mode)},
                    {"state", std::move(states)},
                    {"args", std::move(args)}});
  }
  std::ofstream out(argv[1], std::ios::trunc);
  out << rows.dump(2) << '\n';
  // Closed before the check, because buffered output may fail only when it is flushed.
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
