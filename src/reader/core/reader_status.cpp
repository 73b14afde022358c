/*
 * Builds the status the interface shows and turns it into text. A snapshot is copied out of the
 * reader core under its lock, and a caller that finds the reader busy falls back to the copy the
 * last operation published. Serialising works on the finished copy through the codecs, so it needs
 * no lock.
 */
#include "reader/core/reader_status.h"

#include "reader/core/reader_core.h"
#include "util/record_table.h"

namespace qm::reader {

// Copies everything into the result, so the status stays valid after the lock is released. The
// client base and size come from one module and are therefore both present or both absent.
ReaderStatus reader_status_snapshot(const ReaderCore& reader) {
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
  // The free reader is tried first because its state is the newest; the published copy may be one
  // operation old.
  if (auto free = reader.try_with_reader(reader_status_snapshot)) return *free;
  if (auto published = reader.last_published()) return published->status;
  return reader.status();  // nothing published yet: the program's first operation is running
}

std::shared_ptr<const LiveSnapshot> reader_published_snapshot(const GameReader& reader) {
  auto published = reader.last_published();
  // Null both before anything is published and while the published record has no snapshot. The
  // returned pointer shares ownership, so the document survives the next publication.
  return published ? published->snapshot : nullptr;
}

const record::Codec& codec_for(record::Tag<ResolvedGlobal>) {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. The key strings are separate from the member names: renaming a member leaves the output
  // alone, while editing a string changes what readers of the text see.
  static const record::RecordCodec codec("ResolvedGlobal",
                                         {
                                             record::required<&ResolvedGlobal::name>("name"),
                                             record::required<&ResolvedGlobal::address>("address"),
                                             record::required<&ResolvedGlobal::resolved>("resolved"),
                                             record::required<&ResolvedGlobal::note>("note"),
                                         },
                                         {.positional = false, .absent = record::Absent::null});
  return codec;
}

const record::Codec& codec_for(record::Tag<ReaderStatus>) {
  static const record::RecordCodec codec("ReaderStatus",
                                         {
                                             record::required<&ReaderStatus::attached>("attached"),
                                             record::required<&ReaderStatus::pid>("pid"),
                                             record::required<&ReaderStatus::client_base>("client_base"),
                                             record::required<&ReaderStatus::client_size>("client_size"),
                                             record::required<&ReaderStatus::build_id>("build_id"),
                                             record::required<&ReaderStatus::globals>("globals"),
                                             record::required<&ReaderStatus::schema_classes>("schema_classes"),
                                             record::required<&ReaderStatus::entity_count>("entity_count"),
                                             record::required<&ReaderStatus::last_error>("last_error"),
                                         },
                                         {.positional = false, .absent = record::Absent::null});
  return codec;
}

// The writer replaces text that is not UTF-8 instead of failing, so there
// is no failure to report.
std::string reader_status_serialize(const ReaderStatus& status) { return record::interface_text(status); }

}  // namespace qm::reader
