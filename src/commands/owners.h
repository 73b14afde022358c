/*
 * Display names that a registration passes to Subsystem, which stamps its owner on the command
 * declarations and event rows it makes.
 */
#pragma once
// The subsystems that own the program's commands and events, by the names
// the interface files give them.
#include <string_view>

namespace qm::commands::owners {

// Each constant views a string literal, which lives as long as the program, so Subsystem can keep
// the view without copying the text. Being inline constexpr, the constants can sit in a header
// that several sources include without clashing at link time. A changed text changes the owner
// passed by every registration that uses the constant.
inline constexpr std::string_view kApplicationShell = "Application shell and start-up";
inline constexpr std::string_view kLocalDatabase = "Local database and settings";
inline constexpr std::string_view kDiagnostics = "Diagnostics and logging";
inline constexpr std::string_view kBackendClient = "Backend client, sign-in and telemetry";
inline constexpr std::string_view kGameReader = "Game reader service";
inline constexpr std::string_view kMatchTracker = "Match tracker and history";
inline constexpr std::string_view kSessionPoller = "Session poller";
inline constexpr std::string_view kMatchIngest = "Match ingest and enrichment";
inline constexpr std::string_view kCaptureEngine = "Capture engine";
inline constexpr std::string_view kCaptureCommands = "Capture and clip commands";
inline constexpr std::string_view kClipTriggers = "Clip triggers, scoring and clip store";
inline constexpr std::string_view kClipExport = "Clip export";
inline constexpr std::string_view kCommandDispatcher = "Command dispatcher";
inline constexpr std::string_view kPartyFinder = "Party finder and mini-game";
inline constexpr std::string_view kFriendsQuests = "Friends, quests, presence and ad surface";
inline constexpr std::string_view kDesktopIntegration = "Desktop integration";

}  // namespace qm::commands::owners
