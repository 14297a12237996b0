#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "Exposition.h"

namespace kz::exporter {

// The exposition text in the format asked for.
using TRenderMetrics = std::function<std::string(TExpositionFormat format)>;

// Where a request's head ends: the offset just past its empty line, or 0
// while it has not come yet.
std::size_t RequestHeadEnd(std::string_view received);

// The whole response to one request head (request line and header lines up
// to the empty line): 200 with the metrics for GET or HEAD of /metrics, a
// small page linking to them for /, 404 for any other path, 405 for any
// other method, 400 for a head that is not HTTP/1.x. Every response closes
// the connection.
std::string AnswerRequest(std::string_view head, const TRenderMetrics& render);

// A response with the status and a one-line text body (431, 503, 408).
std::string PlainResponse(int status, std::string_view reason, std::string_view text);

} // namespace kz::exporter
