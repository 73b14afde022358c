#pragma once
// What the updater tells the interface it is doing: one document, sent as
// the event "update_status" and answered to a status query. Its JSON form
// is compact and always carries all eight keys in this order, null where a
// value is absent.
#include <cstdint>
#include <optional>
#include <string>

#include "util/event.h"
#include "util/record_codec.h"

namespace qm::updater {

// "idle", "checking", "upToDate", "available", "downloading", "ready",
// "installing", "error".
struct UpdateStatus {
  std::string state;
  std::string apply = "install";
  std::string current_version;
  std::optional<std::string> version;
  std::optional<std::string> notes;
  std::optional<std::uint64_t> downloaded;
  std::optional<std::uint64_t> total;
  std::optional<std::string> error;

  bool operator==(const UpdateStatus&) const = default;
};

// "idle", nothing optional.
UpdateStatus update_status_initial(std::string current_version);
// The initial status with `state` in place of "idle".
UpdateStatus update_status_with_state(std::string current_version, std::string state);

const record::Codec& codec_for(record::Tag<UpdateStatus>);
inline constexpr Event<UpdateStatus> kUpdateStatusEvent{"update_status"};

// The compact text of the JSON form, as the interface receives it.
std::string update_status_text(const UpdateStatus& status);

}  // namespace qm::updater
