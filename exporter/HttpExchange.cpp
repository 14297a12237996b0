/*
 * Parses one HTTP/1.x request head and builds the complete response bytes for the metrics server.
 * RequestHeadEnd finds where the head ends in the bytes received so far. AnswerRequest checks the
 * request line and header names, reads Accept and routes by method and path, calling the render
 * callback only for /metrics. Each response carries Content-Length and Connection: close; HEAD
 * responses keep the GET length but leave the body out.
 */
#include "HttpExchange.h"

#include <algorithm>
#include <cctype>

namespace kz::exporter {

namespace {

constexpr std::string_view IndexPage =
    "<!DOCTYPE html>\n<html><head><title>Korvane Zivav exporter</title></head>\n"
    "<body><h1>Korvane Zivav exporter</h1>\n"
    "<p><a href=\"/metrics\">Metrics</a></p></body></html>\n";

std::string Response(int status, std::string_view reason, std::string_view contentType,
                     std::string_view body, bool withBody, std::string_view extraHeader = {}) {
    std::string out;
    out.reserve(160 + (withBody ? body.size() : 0));
    out += "HTTP/1.1 ";
    out += std::to_string(status);
    out += ' ';
    out += reason;
    out += "\r\nContent-Type: ";
    out += contentType;
    out += "\r\nContent-Length: ";
    // The length is the body's even when withBody is false, since a HEAD response states the
    // length GET would send.
    out += std::to_string(body.size());
    out += "\r\nConnection: close\r\n";
    out += extraHeader;
    out += "\r\n";
    if (withBody)
        out += body;
    return out;
}

// The token characters allowed in method and header names: letters, digits and the listed symbols.
bool IsTokenChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string BadRequest() {
    return PlainResponse(400, "Bad Request", "The request is not an HTTP/1.x request.\n");
}

} // namespace

// For "GET / HTTP/1.1\r\n\r\n" (18 bytes), the line feed at offset 15 is followed by "\r\n" at 16
// and 17, so the result is 18. A head split across reads yields 0 until its empty line arrives.
std::size_t RequestHeadEnd(std::string_view received) {
    // An empty line ends the head; a bare line feed is taken as a line end too.
    for (std::size_t i = 0; i < received.size(); ++i) {
        if (received[i] != '\n')
            continue;
        if (i + 1 < received.size() && received[i + 1] == '\n')
            return i + 2;
        if (i + 2 < received.size() && received[i + 1] == '\r' && received[i + 2] == '\n')
            return i + 3;
    }
    return 0;
}

std::string PlainResponse(int status, std::string_view reason, std::string_view text) {
    return Response(status, reason, "text/plain; charset=utf-8", text, true);
}

std::string AnswerRequest(std::string_view head, const TRenderMetrics& render) {
    // The request line: METHOD SP TARGET SP HTTP/1.x
    const auto lineEnd = head.find('\n');
    if (lineEnd == std::string_view::npos)
        return BadRequest();
    std::string_view line = head.substr(0, lineEnd);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const auto firstSpace = line.find(' ');
    const auto lastSpace = line.rfind(' ');
    // Needs a non-empty method before the first space and a separate last space, so "GET" alone or
    // "GET /" without a version gets 400; a target holding spaces is caught below.
    if (firstSpace == std::string_view::npos || firstSpace == 0 || lastSpace == firstSpace)
        return BadRequest();
    const std::string_view method = line.substr(0, firstSpace);
    const std::string_view target = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    const std::string_view version = line.substr(lastSpace + 1);
    // The version must be "HTTP/1." plus exactly one digit: "HTTP/1.1" passes, while "HTTP/2" or
    // "HTTP/1.10" gets 400.
    if (!std::all_of(method.begin(), method.end(), IsTokenChar) || target.empty() ||
        target.front() != '/' || target.find(' ') != std::string_view::npos ||
        version.size() != 8 || version.substr(0, 7) != "HTTP/1." ||
        !std::isdigit(static_cast<unsigned char>(version[7])))
        return BadRequest();
    // Control characters, space and DEL in the target are refused.
    if (std::any_of(target.begin(), target.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; }))
        return BadRequest();

    // The header lines: NAME ":" VALUE; only Accept is read.
    std::string_view accept;
    std::string_view rest = head.substr(lineEnd + 1);
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view header = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (!header.empty() && header.back() == '\r')
            header.remove_suffix(1);
        if (header.empty())
            break;
        const auto colon = header.find(':');
        // Only the name is checked; the value is taken as it is, leading whitespace included, and
        // NegotiateFormat trims it.
        if (colon == std::string_view::npos || colon == 0 ||
            !std::all_of(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(colon),
                         IsTokenChar))
            return BadRequest();
        // When Accept appears more than once, the last one is kept.
        if (EqualNoCase(header.substr(0, colon), "accept"))
            accept = header.substr(colon + 1);
    }

    const bool get = method == "GET";
    const bool headOnly = method == "HEAD";
    if (!get && !headOnly)
        return Response(405, "Method Not Allowed", "text/plain; charset=utf-8",
                        "Only GET and HEAD are served.\n", true, "Allow: GET, HEAD\r\n");
    // The query string is ignored, so "/metrics?x=1" also serves the metrics.
    const std::string_view path = target.substr(0, target.find('?'));
    if (path == "/metrics") {
        const TExpositionFormat format = NegotiateFormat(accept);
        // render runs for HEAD too, since Content-Length needs the body's size.
        return Response(200, "OK", ContentType(format), render(format), get);
    }
    if (path == "/")
        return Response(200, "OK", "text/html; charset=utf-8", IndexPage, get);
    return Response(404, "Not Found", "text/plain; charset=utf-8",
                    "Not found: the metrics are at /metrics.\n", get);
}

} // namespace kz::exporter
