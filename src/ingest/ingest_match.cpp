#include "ingest/ingest_match.h"

namespace qm::ingest {

Result<Json> ingest_match_run(const shell::AppHandle&, reader::GameReader&, std::string_view) {
  return Err("the match ingest is not built yet");
}

}  // namespace qm::ingest
