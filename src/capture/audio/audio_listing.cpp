#include "capture/audio/audio_listing.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <set>
#include <string_view>

#include "diag/log.h"
#include "platform/audio_devices.h"
#include "platform/desktop_windows.h"
#include "platform/proc_info.h"
#include "util/record_table.h"
#include "util/text.h"
#include "util/utf8.h"

namespace qm::capture {
namespace {

constexpr std::string_view kTarget = QM_TARGET("capture::audio");

// The game records itself as "Game Audio"; this program makes no sound of
// its own worth recording.
constexpr std::string_view kGameProgram = "deadlock.exe";
// Discord under the compatibility layer, and native Linux Discord.
constexpr std::string_view kDiscordPrograms[] = {"discord.exe", "discord"};

icu::UnicodeString unicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

// The full, language-independent lowercase mapping.
std::string unicode_lower(std::string_view text) {
  icu::UnicodeString folded = unicode(text);
  folded.toLower(icu::Locale::getRoot());
  std::string out;
  folded.toUTF8String(out);
  return out;
}

// Empty, or only characters with Unicode's White_Space property.
bool unicode_blank(std::string_view text) {
  icu::UnicodeString u = unicode(text);
  for (std::int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1))
    if (!u_isUWhiteSpace(u.char32At(i))) return false;
  return true;
}

std::string own_program_key() {
  auto path = platform::program_path(platform::current_pid());
  return path ? to_lower_ascii(platform::program_file_name(*path)) : std::string();
}

// Lowercase file names of the programs that play sound now; empty when no
// stream could be tied to a running process.
std::set<std::string> audio_program_keys() {
  auto playing = platform::audio_playing_pids();
  if (playing.failure)
    log::warn(kTarget, "audio: session enumeration failed ({}); listing all windows", *playing.failure);
  std::set<std::string> keys;
  for (std::uint32_t pid : std::set<std::uint32_t>(playing.items.begin(), playing.items.end()))
    if (auto info = platform::process_info(pid)) keys.insert(to_lower_ascii(info->program));
  return keys;
}

bool discord_running() {
  for (const platform::ProcessInfo& process : platform::process_list()) {
    std::string key = to_lower_ascii(process.program);
    if (std::ranges::find(kDiscordPrograms, key) != std::end(kDiscordPrograms)) return true;
  }
  return false;
}

}  // namespace

std::vector<AudioInputDevice> audio_input_devices() {
  auto inputs = platform::audio_inputs();
  if (inputs.failure)
    log::warn(kTarget, "audio: input enumeration failed ({}); picker will show default only", *inputs.failure);
  std::vector<AudioInputDevice> devices;
  for (const platform::AudioInput& input : inputs.items) {
    if (input.id.empty()) continue;
    std::string id = utf8_lossy(input.id);
    std::string name = utf8_lossy(input.name);
    if (unicode_blank(name)) name = id;
    devices.push_back({std::move(id), std::move(name)});
  }
  std::vector<std::pair<std::string, AudioInputDevice>> keyed;
  for (AudioInputDevice& device : devices) keyed.emplace_back(unicode_lower(device.name), std::move(device));
  std::ranges::stable_sort(keyed, {}, [](const auto& entry) -> const std::string& { return entry.first; });
  devices.clear();
  for (auto& entry : keyed) devices.push_back(std::move(entry.second));
  return devices;
}

AudioProcessList audio_process_list() {
  std::set<std::string> audio_programs = audio_program_keys();
  // The listing fails as a whole only without a display: then there is
  // nothing to choose from, and nothing worth a message.
  auto windows = platform::desktop_windows();
  const std::string own_key = own_program_key();

  AudioProcessList list;
  std::set<std::string> listed;
  for (const platform::DesktopWindow& window : windows ? *windows : std::vector<platform::DesktopWindow>{}) {
    // Keys are compared as the system has the names; only the reply is repaired.
    std::string_view raw_name = platform::program_file_name(window.program_path);
    std::string key = to_lower_ascii(raw_name);
    if (key == kGameProgram || key == own_key) continue;
    if (!audio_programs.empty() && !audio_programs.contains(key)) continue;
    if (!listed.insert(key).second) continue;
    std::string file_name = utf8_lossy(raw_name);
    std::string display = window.class_name.empty() ? file_name : utf8_lossy(window.class_name);
    list.processes.emplace_back(std::move(display), std::move(file_name));
  }
  list.discord_running = discord_running();
  return list;
}

const record::Codec& codec_for(record::Tag<AudioInputDevice>) {
  static const record::RecordCodec codec("AudioInputDevice", {
                                                                 record::required<&AudioInputDevice::id>("id"),
                                                                 record::required<&AudioInputDevice::name>("name"),
                                                             });
  return codec;
}

}  // namespace qm::capture
