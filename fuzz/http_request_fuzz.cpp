// The exporter's answer to whatever a client sends: the bytes are taken as
// received, cut at the end of the head as the server cuts them, and
// answered. Every answer must be one of the statuses the server gives, with
// a Content-Length that is the body's (or, for HEAD, the body it left out),
// and must close the connection; only a 200 for /metrics renders the
// metrics.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Exposition.h"
#include "HttpExchange.h"

using namespace kz::exporter;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The server keeps at most 8 KiB of a head.
    const std::string_view received(reinterpret_cast<const char*>(data), size > 8193 ? 8193 : size);
    const std::size_t end = RequestHeadEnd(received);
    if (end == 0 || end > 8192)
        return 0;
    int renders = 0;
    const std::string body = "# HELP m M.\n# TYPE m gauge\nm 1\n";
    const TRenderMetrics render = [&](TExpositionFormat format) {
        ++renders;
        return format == TExpositionFormat::OpenMetrics100 ? body + "# EOF\n" : body;
    };
    const std::string response = AnswerRequest(received.substr(0, end), render);
    const std::string_view view(response);
    const std::size_t headEnd = view.find("\r\n\r\n");
    if (headEnd == std::string_view::npos)
        std::abort();
    const std::string_view status = view.substr(0, view.find("\r\n"));
    const bool known = status == "HTTP/1.1 200 OK" || status == "HTTP/1.1 400 Bad Request" ||
                       status == "HTTP/1.1 404 Not Found" ||
                       status == "HTTP/1.1 405 Method Not Allowed";
    if (!known || view.find("\r\nConnection: close\r\n") > headEnd)
        std::abort();
    const std::string_view sent = view.substr(headEnd + 4);
    const std::size_t lengthAt = view.find("\r\nContent-Length: ");
    if (lengthAt > headEnd)
        std::abort();
    const std::size_t length = std::strtoull(response.c_str() + lengthAt + 18, nullptr, 10);
    // A HEAD request is answered without the body (a request line that is
    // not one at all is answered 400 with its body, whatever it began with).
    const bool head = received.substr(0, 5) == "HEAD " && status != "HTTP/1.1 400 Bad Request";
    if (sent.size() != (head ? 0 : length))
        std::abort();
    if (renders > 1 || (renders == 1 && status != "HTTP/1.1 200 OK"))
        std::abort();
    return 0;
}
