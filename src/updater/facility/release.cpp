/*
 * Turns the parsed feed into a FeedOffer and builds the archive's file name. feed_read takes the
 * version and the optional texts first, then picks the archive's source: the top-level members
 * when there is no `platforms`, otherwise the entry under kPlatformKey. Wrong types and absent
 * required texts fail the whole read.
 */
#include "updater/facility/release.h"

#include <fmt/format.h>

namespace qm::updater {
namespace {

// An absent member and a JSON null both give nullopt; any other value that is not a string is an
// error, not a missing text.
Result<std::optional<std::string>> optional_text(const Json& object, std::string_view key) {
  const Json* member = json_member(object, key);
  if (!member || member->is_null()) return std::nullopt;
  if (!member->is_string()) return Errf("the feed's `{}` is not a text", key);
  return member->get<std::string>();
}

Result<std::string> required_text(const Json& object, std::string_view key, std::string_view where) {
  auto value = TRY(optional_text(object, key));
  if (!value) return Errf("the feed has no `{}`{}", key, where);
  return *value;
}

}  // namespace

Result<FeedOffer> feed_read(const Json& document) {
  if (!document.is_object()) return Err("the feed is not a JSON object");
  FeedOffer offer;
  offer.version = TRY(context::semver_parse(TRY(required_text(document, "version", ""))));
  offer.notes = TRY(optional_text(document, "notes"));
  offer.pub_date = TRY(optional_text(document, "pub_date"));

  const Json* platforms = json_member(document, "platforms");
  if (!platforms) {
    std::string url = TRY(required_text(document, "url", ""));
    std::string signature = TRY(required_text(document, "signature", ""));
    offer.archive = std::pair{std::move(url), std::move(signature)};
    return offer;
  }
  if (!platforms->is_object()) return Err("the feed's `platforms` is not an object");
  const Json* entry = json_member(*platforms, kPlatformKey);
  if (!entry) {
    // Not an error: the text fills the variant's second alternative, so the caller can still apply
    // its version rule to the offer.
    offer.archive = fmt::format("the platform `{}` was not found in the response `platforms` object", kPlatformKey);
    return offer;
  }
  if (!entry->is_object()) return Errf("the feed's entry for `{}` is not an object", kPlatformKey);
  std::string where = fmt::format(" for `{}`", kPlatformKey);
  std::string url = TRY(required_text(*entry, "url", where));
  std::string signature = TRY(required_text(*entry, "signature", where));
  offer.archive = std::pair{std::move(url), std::move(signature)};
  return offer;
}

Result<std::string> release_archive_name(const context::SemVer& version) {
  std::string text = version.text();
  // The set has no '/', so the result stays a single path component. A text such as 1.2.0-rc.1+5
  // passes.
  if (text.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz.+-") !=
      std::string::npos)
    return Errf("the version {} cannot name a file", text);
  return fmt::format("quillmarsh-companion-{}-{}.tar.gz", text, kPlatformKey);
}

}  // namespace qm::updater
