/*
 * Builds the frame page's address anew on each call, from an environment setting or the default
 * page.
 */
#include "adsurface/frame_url.h"

#include <cstdlib>

#include "diag/diag_init.h"
#include "util/product_hosts.h"
#include "util/utf8.h"

namespace qm::adsurface {

std::string ad_frame_url(std::string_view slot) {
  std::string base;
  const char* configured = std::getenv("QUILLMARSH_AD_FRAME_BASE");
  // A value that is not valid UTF-8 counts as unset.
  if (configured != nullptr && utf8_valid(configured)) base = configured;
  else base = std::string(kSiteOrigin) + "/rarivuzaz-frame.html";
  return base + "?slot=" + std::string(slot) + "&v=" + diag::kAppVersion;
}

}  // namespace qm::adsurface
