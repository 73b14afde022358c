#pragma once
// A plain GET whose body is pulled as the reader needs it: nothing is read
// ahead beyond one network chunk, and closing the stream drops the rest of
// the download unread.
#include <memory>
#include <string>

#include "reader/replay/byte_source.h"

namespace qm::reader {

// Connects (10 s at most), sends the request and waits for the reply's
// status. A transport failure yields the HTTP client's text; a status of 400
// or more yields "HTTP {status}: {body}". Each later read may stall for 30 s
// at most before it fails.
Result<std::unique_ptr<ByteSource>> http_get_stream(const std::string& url);

}  // namespace qm::reader
