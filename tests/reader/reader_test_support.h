#pragma once
// Expectations on reader errors: failures print the debug form, and the
// error of a read that must fail is taken without trusting that it did.
#include <ostream>

#include "reader/memory/reader_error.h"

namespace qm::reader {

inline void PrintTo(const ReaderError& error, std::ostream* out) { *out << reader_error_debug(error); }

template <typename R>
ReaderError error_of(const R& result) {
  return result ? ReaderError::other("the read succeeded") : result.error();
}

}  // namespace qm::reader
