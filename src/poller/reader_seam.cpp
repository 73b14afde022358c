#include "poller/reader_seam.h"

#include <mutex>

#include "reader/core/game_rules.h"
#include "reader/core/reader_attach.h"
#include "reader/entity/entity_list.h"
#include "reader/core/reader_log.h"
#include "reader/core/reader_resolve.h"
#include "reader/core/reader_status.h"
#include "reader/live/reader_tick.h"
#include "reader/memory/reader_error.h"
#include "reader/ops/walk_proof.h"

namespace qm::poller {
namespace {

bool schema_resolved(const reader::GameReader& reader) { return !reader.schema().class_fields.empty(); }

class SharedGameReader final : public PollerReader {
 public:
  explicit SharedGameReader(std::shared_ptr<reader::GameReader> reader) : reader_(std::move(reader)) {}

  ReaderView view() override {
    std::lock_guard lock(reader_->mutex);
    ReaderView view;
    view.attached = reader_->attached();
    view.schema_resolved = schema_resolved(*reader_);
    view.game.pid = reader_->pid();
    if (reader_->client_module()) view.game.client_base = reader_->client_module()->base;
    view.game.build_id = reader_->build_id();
    return view;
  }

  Result<void> attach() override {
    std::lock_guard lock(reader_->mutex);
    auto attached = reader::reader_attach(*reader_);
    reader::reader_publish(*reader_);
    if (!attached) return Err(reader::reader_error_display(attached.error()));
    return {};
  }

  bool resolve() override {
    std::lock_guard lock(reader_->mutex);
    if (!reader_->attached() || schema_resolved(*reader_)) return reader_->attached();
    log::info(reader::kReaderTarget, "schema unresolved while attached — retrying resolution");
    const bool resolved = reader::reader_resolve(*reader_);
    reader::reader_publish(*reader_);
    return resolved;
  }

  reader::LiveTick tick() override {
    std::lock_guard lock(reader_->mutex);
    reader::LiveTick tick = reader::reader_tick(*reader_);
    reader::reader_publish(*reader_);
    return tick;
  }

  void detach(const std::string& error) override {
    std::lock_guard lock(reader_->mutex);
    reader_->last_error = error;
    reader::reader_detach(*reader_);
    reader::reader_publish(*reader_);
  }

  void schema_note(std::optional<std::string> note) override {
    std::lock_guard lock(reader_->mutex);
    if (!reader_->attached()) return;
    if (note) reader_->last_error = note;
    else if (reader_->last_error == schema_note_) reader_->last_error.reset();
    schema_note_ = std::move(note);
    reader::reader_publish(*reader_);
  }

  std::uint64_t match_end_event_id() override {
    std::lock_guard lock(reader_->mutex);
    if (reader_->last_match_id != 0) return reader_->last_match_id;
    if (!reader_->entity_system() || !reader_->process()) return 0;
    auto walked = reader::entity_list_walk(*reader_->process(), reader_->entity_class_names, *reader_->entity_system());
    if (!walked) return 0;
    return reader::game_rules_match_id(*reader_, *reader_->process(), walked->entries);
  }

  std::uint64_t read_calls() override {
    std::lock_guard lock(reader_->mutex);
    return reader_->process() ? reader_->process()->reads() : 0;
  }

  reader::ReaderStatus status() override {
    std::lock_guard lock(reader_->mutex);
    return reader::reader_status_snapshot(*reader_);
  }

 private:
  std::shared_ptr<reader::GameReader> reader_;
  std::optional<std::string> schema_note_;  // the note last put in the reader's last error
};

}  // namespace

std::shared_ptr<PollerReader> shared_game_reader(std::shared_ptr<reader::GameReader> reader) {
  return std::make_shared<SharedGameReader>(std::move(reader));
}

}  // namespace qm::poller
