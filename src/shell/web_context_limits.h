#pragma once
// How the program sets up its web context, beside the context itself: the
// footprint benchmark's bare reference window is set up the same way.
namespace qm::shell {

// A web view's memory limit: WebKit releases what it can at a third of it
// and more at half; both lie well above the interface's idle footprint
// (about 100 MB), so only a page that grew large (a gallery of many clips)
// is trimmed back.
inline constexpr unsigned kWebViewMemoryLimitMb = 1024;
// How often a web view's process measures itself against that limit. Each
// measurement reads the whole of its own /proc smaps (tens of milliseconds
// for the interface's page), which at WebKit's default of 30 s was the
// largest part of the idle window's processor time; the limit guards
// against a page that grows over minutes, not seconds.
inline constexpr double kWebViewMemoryPollSeconds = 120.0;

}  // namespace qm::shell
