#pragma once
// The feed document of the self-update facility and the release it names:
// {"version", "notes", "pub_date", "platforms": {"<platform>": {"url",
// "signature"}}}, or "url" and "signature" at the top level for every
// platform. A release is a .tar.gz of the program folder; its signature is
// the base64 of the archive's minisign signature file.
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "context/semver.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::updater {

inline constexpr const char* kPlatformKey = "linux-x86_64";

struct Release {
  context::SemVer version;
  context::SemVer current_version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;
};

// What a feed says about this platform, before any version rule: the
// offered version and notes, and where the archive is, or why it is not.
struct FeedOffer {
  context::SemVer version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  // The archive's address and signature, or the text saying this platform
  // has no entry.
  std::variant<std::pair<std::string, std::string>, std::string> archive;
};

Result<FeedOffer> feed_read(const Json& document);

// "quillmarsh-companion-{version}-linux-x86_64.tar.gz", from the version as
// parsed and written again, so nothing of the feed's own text reaches the
// file name; refused when it holds anything outside [0-9A-Za-z.+-].
Result<std::string> release_archive_name(const context::SemVer& version);

}  // namespace qm::updater
