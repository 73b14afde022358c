#include "reader/core/reader_status.h"

#include <mutex>

#include "util/json_optional.h"

namespace qm::reader {

ReaderStatus reader_status_snapshot(const GameReader& reader) {
  ReaderStatus status;
  status.attached = reader.attached;
  status.pid = reader.pid;
  if (reader.client_module) {
    status.client_base = reader.client_module->base;
    status.client_size = reader.client_module->size;
  }
  status.build_id = reader.build_id;
  status.globals = reader.globals;
  status.schema_classes = reader.schema.class_fields.size();
  status.last_error = reader.last_error;
  return status;
}

void reader_publish(GameReader& reader) {
  auto published = std::make_shared<ReaderPublished>(ReaderPublished{reader_status_snapshot(reader), reader.last_snapshot});
  std::lock_guard lock(reader.published.lock);
  reader.published.value = std::move(published);
}

ReaderStatus reader_status_current(GameReader& reader) {
  std::unique_lock free(reader.mutex, std::try_to_lock);
  if (!free) {
    {
      std::lock_guard lock(reader.published.lock);
      if (reader.published.value) return reader.published.value->status;
    }
    free.lock();  // nothing published yet: the program's first operation is running
  }
  reader_publish(reader);
  return reader_status_snapshot(reader);
}

std::shared_ptr<const LiveSnapshot> reader_published_snapshot(GameReader& reader) {
  std::lock_guard lock(reader.published.lock);
  return reader.published.value ? reader.published.value->snapshot : nullptr;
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
