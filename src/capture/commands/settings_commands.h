#pragma once
// The video and audio capture settings as commands: read, save, the
// recommended video settings for the encoders this machine offers, what the
// capture offers, and the (empty) display list. They read and write only the
// stored settings; a running capture keeps what it started with.
#include "capture/engine/capture_request.h"
#include "capture/store/video_config.h"
#include "commands/dispatcher.h"

namespace qm::capture {

// The stored record with the recommendation's six fields replaced: a
// hardware column when any hardware encoder is offered, the x264 one else.
VideoConfig video_config_recommended(VideoConfig stored, const EncoderProbe& probe);

// "Nvenc Native 60fps CQP21"
std::string video_recommendation_text(const VideoConfig& config);

void register_capture_settings_commands(commands::CommandTable& table);

}  // namespace qm::capture
