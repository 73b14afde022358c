#pragma once
// The one road to the product backend. A call blocks until the reply is in
// and returns its body as text, or one error text; a rejection reads
// "HTTP {status}: {body}" so callers can tell them apart by the first eight
// characters. Nothing here retries, logs or throws.
#include <optional>
#include <string>
#include <string_view>

#include "backend/http_client.h"
#include "util/result.h"

namespace qm::backend {

// `path` is a backend path ("/match/details", with or without its leading
// "/") or a full URL (anything whose first four bytes are "http"). Only
// "POST" and "PUT" send those methods; every other text sends GET. With
// `authed`, requests to the backend carry the API key and whichever tokens
// exist at this moment; requests to other origins never do.
Result<std::string> backend_request(std::string_view method, std::string_view path, std::optional<std::string> body,
                                    bool authed);

// An authenticated POST of raw bytes as application/octet-stream, with a
// deadline of kUploadDeadline rather than kRequestDeadline.
inline constexpr std::chrono::milliseconds kUploadDeadline{120'000};
Result<std::string> backend_post_with_content_type(std::string_view path, std::string body);

// The two halves of backend_request, for callers that send their own body.
HttpRequest backend_build_request(std::string_view method, std::string_view path, bool authed);
Result<std::string> backend_read_response(const HttpOutcome& outcome);

// The URL a path resolves to.
std::string backend_url(std::string_view path);

}  // namespace qm::backend
