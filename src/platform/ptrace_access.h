#pragma once
// Whether this process may read another process's memory, and what the
// last attempt to open the game for reading found.
namespace qm::platform {

// kernel.yama.ptrace_scope: 0 classic, 1 descendants only, 2 admin only,
// 3 never; -1 when Yama is not present.
int yama_ptrace_scope();

// True when CAP_SYS_PTRACE is in this process's effective set.
bool has_cap_sys_ptrace();

// True when Yama keeps us from reading a process that is not our child
// (the game is started by Steam, never by us).
bool ptrace_blocked();

// The package's launcher hands the capability to read other processes on
// as an ambient one, which every program we start would inherit (the web
// engine's processes, ffmpeg, the browser xdg-open opens). Dropped from
// the ambient and inheritable sets before any of them starts; this process
// keeps it.
void capabilities_keep_to_self();

// Set by every attempt to open the game process for reading: true when it
// was refused with access denied (EPERM/EACCES), false otherwise.
bool game_access_denied();
void set_game_access_denied(bool denied);

}  // namespace qm::platform
