/*
 * Folds ASCII case before hashing, so class names differing only there share a token.
 */
#include "buildlab/catalog/string_token.h"

#include "reader/symbols/string_token.h"
#include "util/text.h"

namespace qm::buildlab {

std::uint32_t string_token(std::string_view name) { return reader::string_token_hash(to_lower_ascii(name)); }

}  // namespace qm::buildlab
