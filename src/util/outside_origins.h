#pragma once
// The outside services whose place the environment may move, as one origin
// each ("scheme://host[:port]", no trailing "/"): the variable's value when
// it is a plain origin, else the build's host over https. The program's
// own requests, the page's pictures and the page's security policy all read
// them here, so a moved service is asked nowhere else.
#include <string>
#include <string_view>

namespace qm {

inline constexpr std::string_view kGameAssetsBaseVariable = "QUILLMARSH_GAME_ASSETS_BASE";
inline constexpr std::string_view kSiteOriginVariable = "QUILLMARSH_SITE_ORIGIN";

// The public game-assets service: its lists (heroes, weapons, ranks).
std::string game_assets_origin();
// Its pictures: the build's bucket host, or the moved service, which then
// serves both.
std::string game_assets_bucket_origin();
// The product site (its sockets, its pictures and pages).
std::string site_origin_setting();

// "http" or "https", "://", a host of letters, digits, "." and "-", and an
// optional port: nothing that could carry a path, a query, credentials or
// a policy's separator into where an origin is written.
bool is_plain_origin(std::string_view origin);

// `value` with its trailing "/" dropped when that is a plain origin, else
// `fallback`.
std::string origin_or(std::string_view value, std::string_view fallback);

}  // namespace qm
