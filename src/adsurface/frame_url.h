#pragma once
// The address of the ad frame page for one slot.
#include <string>
#include <string_view>

namespace qm::adsurface {

// $QUILLMARSH_AD_FRAME_BASE verbatim when set (an empty value gives an
// empty base), else the product site's "/rarivuzaz-frame.html"; then
// "?slot=", the slot, "&v=" and the program's version. Nothing is escaped.
std::string ad_frame_url(std::string_view slot);

}  // namespace qm::adsurface
