#include "capture/commands/capture_status_json.h"

namespace qm::capture {
namespace {

Json text_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

Json capture_status_to_json(const CaptureStatus& status) {
  Json out = Json::object();
  out["running"] = status.running;
  out["clip_dir"] = status.clip_dir;
  out["last_error"] = text_or_null(status.last_error);
  out["encoder"] = text_or_null(status.encoder);
  out["hardware_encoder"] = status.hardware_encoder;
  out["recording"] = status.recording;
  out["mic_testing"] = status.mic_testing;
  return out;
}

}  // namespace qm::capture
