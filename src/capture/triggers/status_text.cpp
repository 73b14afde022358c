/*
 * Packs a status text into a console line with time, level and target, and passes it straight to
 * the given sender.
 */
#include "capture/triggers/status_text.h"

#include <utility>

#include "capture/triggers/triggers_log.h"

namespace qm::capture {

void status_text_send(const StatusTexts& console, log::Level level, std::string text, const Clock& clock) {
  console({.ts = clock.unix_ms(),
           .level = std::string(log::level_upper(level)),
           .target = std::string(kTriggersTarget),
           .message = std::move(text)});
}

}  // namespace qm::capture
