#include "reader/core/reader_attach.h"

#include <array>
#include <filesystem>

#include <fmt/format.h>

#include "platform/process_module.h"
#include "platform/ptrace_access.h"
#include "reader/core/build_id.h"
#include "reader/core/game_process.h"
#include "reader/core/module_image.h"
#include "reader/core/reader_log.h"
#include "reader/core/reader_resolve.h"
#include "reader/entity/entity_class_name.h"
#include "reader/memory/process_memory.h"
#include "reader/reflect_live/live_reflection.h"

namespace qm::reader {
namespace {

std::unexpected<ReaderError> attach_failed(ReaderCore& reader, ReaderError error) {
  reader.last_error = reader_error_display(error);
  return std::unexpected(std::move(error));
}

// The module's size from its PE header, read through the game's memory;
// 0 when the header cannot be read or holds no plausible size. A size no
// game module can have is refused: its image is never read.
ReadResult<std::uint64_t> module_image_size(MemoryRead& memory, const platform::Mapping& mapping) {
  std::array<std::uint8_t, 4096> header{};
  std::span<std::uint8_t> page(header.data(), std::min<std::uint64_t>(header.size(), mapping.size()));
  if (!memory.read_into(mapping.start, page)) return 0;
  const std::uint64_t claimed = platform::pe_size_of_image(page).value_or(0);
  if (claimed > kClientImageMax)
    return std::unexpected(ReaderError::other(
        fmt::format("{} claims an image of {} MiB, more than the {} MiB a game module can be", kClientModuleName,
                    claimed >> 20, kClientImageMax >> 20)));
  return platform::pe_image_size(page).value_or(0);
}

// Where the search for steam.inf starts: the folder of the game's
// executable, else the folder of client.dll.
std::filesystem::path build_id_folder(const ProcessFound& found, const platform::Mapping& client) {
  return std::filesystem::path(found.exe_path.value_or(client.path)).parent_path();
}

}  // namespace

ReadResult<std::unique_ptr<MemoryRead>> game_memory_open(std::uint32_t pid) {
  auto opened = game_process_open_for_read(pid);
  if (!opened) return std::unexpected(std::move(opened).error());
  return std::make_unique<ProcessMemory>(std::move(*opened));
}

ReadResult<void> reader_attach(ReaderCore& reader) {
  reader_reset(reader);

  const auto found = game_process_find_in(reader.source.processes());
  if (!found) {
    platform::set_game_access_denied(false);
    // A game that is not running is no failure of the reader: the status
    // then says "not running", not an error (the error is still returned,
    // and logged by whoever asked).
    reader.last_error.reset();
    return std::unexpected(ReaderError::process_not_found());
  }
  log::emit(log::Level::Info, kReaderTarget, fmt::format("found {}", kGameProcessName), {log::F("pid", found->pid)});

  auto process = reader.source.open(found->pid);
  if (!process) return attach_failed(reader, std::move(process).error());

  auto mappings = platform::process_mappings_read(found->pid);
  if (!mappings)
    return attach_failed(reader, ReaderError::other(fmt::format("reading /proc/{}/maps: {}", found->pid, mappings.error())));
  // The rule that made it the game is checked again on the process now
  // open: its id may have been reused, or its client.dll replaced, since.
  const auto client = trusted_client_mapping(*mappings);
  if (!runs_as_current_user(found->pid)) return attach_failed(reader, ReaderError::process_not_found());
  if (!client) return attach_failed(reader, ReaderError::module_not_found());
  auto image_size = module_image_size(**process, *client);
  if (!image_size) return attach_failed(reader, std::move(image_size).error());
  const ClientModule module{client->start, *image_size};
  log::emit(log::Level::Info, kReaderTarget, fmt::format("located {}", kClientModuleName),
            {log::F("base", fmt::format("{:#x}", module.base)), log::F("size", module.size)});

  std::string build_id = game_build_id(found->pid, build_id_folder(*found, *client));
  log::emit(log::Level::Info, kReaderTarget, "game build id", {log::F("build", build_id)});

  Attached& attachment = reader.attachment.emplace(reader.learned);
  attachment.pid = found->pid;
  attachment.client_module = module;
  attachment.scans->client_image_size_record(module.size);
  attachment.build_id = build_id;
  attachment.process = std::move(*process);
  reader.last_error.reset();

  // One read of the image serves the reflection's search and resolution.
  const ModuleImage image = ModuleImage::read(*attachment.process, module.base, module.size);
  {
    ModuleImageMemory memory(*attachment.process, image);
    live_reflection_derive(memory, module.base, attachment.scans->client_image_size(), build_id,
                           attachment.scans->reflection_tables, attachment.scans->overlay);
  }
  reader_resolve_image(attachment, image);
  return {};
}

void reader_reset(ReaderCore& reader) {
  // The game's scan memory goes with it; scans still running keep theirs.
  reader.attachment.reset();
  reader.detached_scans = std::make_shared<ScanMemory>(reader.learned);
}

}  // namespace qm::reader
