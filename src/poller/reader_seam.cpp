/*
 * Puts a shared GameReader behind the PollerReader interface by handing each call to one operation
 * of the reader. The adapter shares ownership of the reader, so the reader lives at least as long
 * as the adapter does. Its only state of its own is the schema note last put, which the next note
 * is weighed against.
 */
#include "poller/reader_seam.h"

#include "reader/commands/reader_steps.h"
#include "reader/core/reader_status.h"
#include "reader/live/live_tick.h"
#include "reader/reader.h"

namespace qm::poller {
namespace {

class SharedGameReader final : public PollerReader {
 public:
  explicit SharedGameReader(std::shared_ptr<reader::GameReader> reader) : reader_(std::move(reader)) {}

  ReaderView view() override {
    // The fields come from a single look, not from separate calls between which the attached game
    // could change.
    const reader::ReaderLook look = reader::reader_look(*reader_);
    ReaderView view;
    view.attached = look.attached;
    view.schema_resolved = look.schema_resolved;
    view.game.pid = look.pid;
    view.game.client_base = look.client_base;
    view.game.build_id = look.build_id;
    return view;
  }

  Result<void> attach() override { return reader::reader_attach_now(*reader_); }

  bool resolve() override { return reader::reader_schema_resolve(*reader_); }

  reader::LiveTick tick() override { return reader::reader_tick_now(*reader_); }

  void detach(const std::string& error) override { reader::reader_detach_with(*reader_, error); }

  void schema_note(std::optional<std::string> note) override {
    // The earlier note goes along with the new one, and the field moves on only when the call
    // returns true, so it keeps holding the note last put.
    if (reader::reader_schema_note_put(*reader_, note, schema_note_)) schema_note_ = std::move(note);
  }

  std::uint64_t match_end_event_id() override { return reader::reader_match_end_id(*reader_); }

  std::uint64_t read_calls() override { return reader::reader_read_calls(*reader_); }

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
