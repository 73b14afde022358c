#include "poller/reader_seam.h"

#include "reader/reader.h"

namespace qm::poller {
namespace {

bool schema_resolved(const reader::ReaderCore& reader) { return !reader.schema().class_fields.empty(); }

class SharedGameReader final : public PollerReader {
 public:
  explicit SharedGameReader(std::shared_ptr<reader::GameReader> reader) : reader_(std::move(reader)) {}

  ReaderView view() override {
    return reader_->with_reader([](reader::ReaderCore& reader) {
      ReaderView view;
      view.attached = reader.attached();
      view.schema_resolved = schema_resolved(reader);
      view.game.pid = reader.pid();
      if (reader.client_module()) view.game.client_base = reader.client_module()->base;
      view.game.build_id = reader.build_id();
      return view;
    });
  }

  Result<void> attach() override {
    auto attached = reader_->with_reader(reader::reader_attach);
    if (!attached) return Err(reader::reader_error_display(attached.error()));
    return {};
  }

  bool resolve() override {
    return reader_->with_reader([](reader::ReaderCore& reader) {
      if (!reader.attached() || schema_resolved(reader)) return reader.attached();
      log::info(reader::kReaderTarget, "schema unresolved while attached — retrying resolution");
      return reader::reader_resolve(reader);
    });
  }

  reader::LiveTick tick() override { return reader_->with_reader(reader::reader_tick); }

  void detach(const std::string& error) override {
    reader_->with_reader([&](reader::ReaderCore& reader) {
      reader.last_error = error;
      reader::reader_detach(reader);
    });
  }

  void schema_note(std::optional<std::string> note) override {
    reader_->with_reader([&](reader::ReaderCore& reader) {
      if (!reader.attached()) return;
      if (note) reader.last_error = note;
      else if (reader.last_error == schema_note_) reader.last_error.reset();
      schema_note_ = std::move(note);
    });
  }

  std::uint64_t match_end_event_id() override { return reader_->with_reader(reader::current_match_id); }

  std::uint64_t read_calls() override {
    return reader_->with_game([](reader::Attached& game) -> std::uint64_t { return game.process ? game.process->reads() : 0; })
        .value_or(0);
  }

  reader::ReaderStatus status() override { return reader_->status(); }

 private:
  std::shared_ptr<reader::GameReader> reader_;
  std::optional<std::string> schema_note_;  // the note last put in the reader's last error
};

}  // namespace

std::shared_ptr<PollerReader> shared_game_reader(std::shared_ptr<reader::GameReader> reader) {
  return std::make_shared<SharedGameReader>(std::move(reader));
}

}  // namespace qm::poller
