#include "reader/core/reader_status.h"

#include "util/json_optional.h"

namespace qm::reader {

ReaderStatus reader_status_snapshot(const ReaderState& reader) {
  ReaderStatus status;
  status.attached = reader.attached();
  status.pid = reader.pid();
  if (const auto module = reader.client_module()) {
    status.client_base = module->base;
    status.client_size = module->size;
  }
  status.build_id = reader.build_id();
  status.globals = reader.globals();
  status.schema_classes = reader.schema().class_fields.size();
  status.last_error = reader.last_error;
  return status;
}

ReaderStatus reader_status_current(GameReader& reader) {
  if (auto free = reader.try_with_attachment(reader_status_snapshot)) return *free;
  if (auto published = reader.last_published()) return published->status;
  return reader.status();  // nothing published yet: the program's first operation is running
}

std::shared_ptr<const LiveSnapshot> reader_published_snapshot(const GameReader& reader) {
  auto published = reader.last_published();
  return published ? published->snapshot : nullptr;
}

Json reader_status_json(const ReaderStatus& status) {
  Json globals = Json::array();
  for (const ResolvedGlobal& global : status.globals)
    globals.push_back({{"name", global.name},
                       {"address", json_or_null(global.address)},
                       {"resolved", global.resolved},
                       {"note", json_or_null(global.note)}});
  return {{"attached", status.attached},
          {"pid", json_or_null(status.pid)},
          {"client_base", json_or_null(status.client_base)},
          {"client_size", json_or_null(status.client_size)},
          {"build_id", json_or_null(status.build_id)},
          {"globals", std::move(globals)},
          {"schema_classes", status.schema_classes},
          {"entity_count", status.entity_count},
          {"last_error", json_or_null(status.last_error)}};
}

// The writer replaces text that is not UTF-8 instead of failing, so there
// is no failure to report.
std::string reader_status_serialize(const ReaderStatus& status) { return json_dump(reader_status_json(status)); }

}  // namespace qm::reader
