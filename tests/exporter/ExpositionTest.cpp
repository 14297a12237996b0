// The exposition text and the HTTP answers, as tables of cases: names and
// suffixes per format, escaping, HELP and TYPE once per family, the format a
// scrape's Accept header chooses, and the response to each kind of request.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Exposition.h"
#include "HttpExchange.h"

namespace kz::exporter {
namespace {

using F = TExpositionFormat;

// Builds one counter family named kz_bytes with the unit "bytes". The render cases below show the
// renderer adding the _total suffix itself: the 0.0.4 family becomes kz_bytes_total, and
// OpenMetrics keeps kz_bytes but suffixes each sample. So a base name passed in here must not
// already end in _total.
TMetricFamily Counter(std::vector<TMetricSample> samples) {
    return {"kz_bytes", "Bytes.", "bytes", TMetricType::Counter, std::move(samples)};
}

// One exact-output case: what is printed when the case fails, and expected is the whole rendered
// text, including every trailing newline.
struct RenderCase {
    const char* what;
    std::vector<TMetricFamily> families;
    F format;
    std::string expected;
};

class RenderTest : public ::testing::TestWithParam<RenderCase> {};

// Compares the full text byte for byte. Any change to the order of HELP, TYPE and UNIT, to
// spacing, to sample order or to the final newline or EOF line breaks these cases.
TEST_P(RenderTest, TextIsExactly) {
    EXPECT_EQ(RenderExposition(GetParam().families, GetParam().format), GetParam().expected)
        << GetParam().what;
}

// The largest std::uint64_t value is rendered to make sure a counter prints across its full range
// without loss or a sign. Only OpenMetrics output gets UNIT and the closing "# EOF" line, and an
// empty family list in OpenMetrics is still "# EOF\n". Label values escape only a quote, a
// backslash and a line feed; UTF-8 bytes, braces, equals signs and commas pass through as they
// are. HELP text escapes the quote only in OpenMetrics.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderTest,
    ::testing::Values(
        RenderCase{"counter in 0.0.4: family named with _total, no UNIT, no EOF",
                   {Counter({{{{"interface", "all"}}, 10}, {{{"interface", "eth0"}}, 7}})},
                   F::Text004,
                   "# HELP kz_bytes_total Bytes.\n# TYPE kz_bytes_total counter\n"
                   "kz_bytes_total{interface=\"all\"} 10\nkz_bytes_total{interface=\"eth0\"} 7\n"},
        RenderCase{"counter in OpenMetrics: family without _total, UNIT, samples with _total, EOF",
                   {Counter({{{{"interface", "all"}}, 18446744073709551615ULL}})},
                   F::OpenMetrics100,
                   "# HELP kz_bytes Bytes.\n# TYPE kz_bytes counter\n# UNIT kz_bytes bytes\n"
                   "kz_bytes_total{interface=\"all\"} 18446744073709551615\n# EOF\n"},
        RenderCase{"info: a gauge named _info in 0.0.4",
                   {{"kz_uplink",
                     "Up.",
                     "",
                     TMetricType::Info,
                     {{{{"interface", "eth0"}, {"family", "inet"}}, 1}}}},
                   F::Text004,
                   "# HELP kz_uplink_info Up.\n# TYPE kz_uplink_info gauge\n"
                   "kz_uplink_info{interface=\"eth0\",family=\"inet\"} 1\n"},
        RenderCase{"info: its own type in OpenMetrics",
                   {{"kz_uplink", "Up.", "", TMetricType::Info, {{{{"interface", "eth0"}}, 1}}}},
                   F::OpenMetrics100,
                   "# HELP kz_uplink Up.\n# TYPE kz_uplink info\n"
                   "kz_uplink_info{interface=\"eth0\"} 1\n# EOF\n"},
        RenderCase{"label values: quote, backslash and line feed escaped, the rest as it is",
                   {Counter({{{{"program", "a\"b\\c\nd \xc3\xa9{}=,"}}, 1}})},
                   F::Text004,
                   "# HELP kz_bytes_total Bytes.\n# TYPE kz_bytes_total counter\n"
                   "kz_bytes_total{program=\"a\\\"b\\\\c\\nd \xc3\xa9{}=,\"} 1\n"},
        RenderCase{"HELP in 0.0.4: backslash and line feed escaped, a quote not",
                   {{"g", "a\\b\n\"c\"", "", TMetricType::Gauge, {{{}, 3}}}},
                   F::Text004,
                   "# HELP g a\\\\b\\n\"c\"\n# TYPE g gauge\ng 3\n"},
        RenderCase{"HELP in OpenMetrics: the quote escaped too",
                   {{"g", "a\\b\n\"c\"", "", TMetricType::Gauge, {{{}, 3}}}},
                   F::OpenMetrics100,
                   "# HELP g a\\\\b\\n\\\"c\\\"\n# TYPE g gauge\ng 3\n# EOF\n"},
        RenderCase{"a family without samples still says HELP and TYPE once",
                   {Counter({}), {"g", "G.", "", TMetricType::Gauge, {}}},
                   F::Text004,
                   "# HELP kz_bytes_total Bytes.\n# TYPE kz_bytes_total counter\n"
                   "# HELP g G.\n# TYPE g gauge\n"},
        RenderCase{"nothing at all", {}, F::OpenMetrics100, "# EOF\n"}));

// Escaping works character by character: a backslash followed by n becomes two backslashes and an
// n, not a line feed. A carriage return and a tab are left untouched, and the empty string stays
// empty.
TEST(Exposition, EscapeLabelValue) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},      {"plain", "plain"}, {"\"", "\\\""},         {"\\", "\\\\"},
        {"\n", "\\n"}, {"\\n", "\\\\n"},   {"a\rb\tc", "a\rb\tc"}, {"\"\\\n", "\\\"\\\\\\n"},
    };
    for (const auto& [value, escaped] : cases)
        EXPECT_EQ(EscapeLabelValue(value), escaped) << value;
}

TEST(Exposition, AcceptHeaderChoosesTheFormat) {
    const std::pair<const char*, F> cases[] = {
        {"", F::Text004},
        {"text/plain;version=0.0.4", F::Text004},
        {"*/*", F::Text004},
        // What Prometheus 2.42 sends.
        {"application/openmetrics-text;version=1.0.0,application/openmetrics-text;"
         "version=0.0.1;q=0.75,text/plain;version=0.0.4;q=0.5,*/*;q=0.1",
         F::OpenMetrics100},
        {"application/openmetrics-text", F::OpenMetrics100},
        {" APPLICATION/OpenMetrics-Text ; Version=1.0.0", F::OpenMetrics100},
        {"application/openmetrics-text; version=0.0.1", F::Text004},
        {"application/openmetrics-text;version=1.0.0;q=0", F::Text004},
        {"application/openmetrics-text;q=0.2,text/plain;q=0.5", F::Text004},
        {"text/plain;q=0.3,application/openmetrics-text;q=0.9", F::OpenMetrics100},
        {"application/json", F::Text004},
    };
    for (const auto& [accept, format] : cases)
        EXPECT_EQ(NegotiateFormat(accept), format) << accept;
    // Both content types end with a UTF-8 charset parameter, and their version strings match the
    // formats they name.
    EXPECT_EQ(ContentType(F::Text004), "text/plain; version=0.0.4; charset=utf-8");
    EXPECT_EQ(ContentType(F::OpenMetrics100),
              "application/openmetrics-text; version=1.0.0; charset=utf-8");
}

// RequestHeadEnd returns the offset just past the first empty line, accepting either CRLF CRLF or
// bare LF LF; 0 means the head is not complete yet. For example, "GET / HTTP/1.1\r\n\r\n" is 18
// bytes, so the result is 18. A head ending in a lone "\r" is still incomplete. "\r\n\r\n" ends at
// 4 because an empty first line already closes the head.
TEST(HttpExchange, HeadEndsAtTheFirstEmptyLine) {
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0},
        {"GET / HTTP/1.1\r\n", 0},
        {"GET / HTTP/1.1\r\nHost: a\r\n", 0},
        {"GET / HTTP/1.1\r\n\r\n", 18},
        {"GET / HTTP/1.1\n\n", 16},
        {"GET / HTTP/1.1\r\nHost: a\r\n\r\nbody", 27},
        {"\r\n\r\n", 4},
        {"GET / HTTP/1.1\r\nHost: a\r\n\r", 0},
    };
    for (const auto& [received, end] : cases)
        EXPECT_EQ(RequestHeadEnd(received), end) << received;
}

// statusLine is the expected first line of the response, up to its first CRLF.
struct RequestCase {
    const char* head;
    const char* statusLine;
    bool metricsBody; // the body is the rendered metrics
};

// Per these cases, the method is matched case-sensitively, so lowercase "get" gets 405 rather than
// 400. The query string is ignored when matching the path, but a trailing slash or extra
// characters give 404. HTTP/1.0 is accepted, and the answer is always HTTP/1.1. Other versions, a
// doubled space, a path without a leading slash, a control byte, a header without a colon or name,
// and non-text bytes all give 400.
TEST(HttpExchange, EachRequestGetsItsAnswer) {
    const RequestCase cases[] = {
        {"GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK", true},
        {"GET /metrics HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK", true},
        {"GET /metrics?name[]=x HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", true},
        {"GET /metrics HTTP/1.1\n\n", "HTTP/1.1 200 OK", true},
        {"GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", false},
        {"GET /other HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", false},
        {"GET /metrics/ HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", false},
        {"GET /metricsx HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", false},
        {"POST /metrics HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 405 Method Not Allowed",
         false},
        {"DELETE / HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed", false},
        {"get /metrics HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed", false},
        {"GET /metrics\r\n\r\n", "HTTP/1.1 400 Bad Request", false},
        {"GET\r\n\r\n", "HTTP/1.1 400 Bad Request", false},
        {"GET  /metrics HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request", false},
        {"GET metrics HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request", false},
        {"GET /metrics HTTP/2.0\r\n\r\n", "HTTP/1.1 400 Bad Request", false},
        {"GET /metrics HTTP/1.1x\r\n\r\n", "HTTP/1.1 400 Bad Request", false},
        {"G(T /metrics HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request", false},
        {"GET /me\x01trics HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request", false},
        {"\r\n\r\n", "HTTP/1.1 400 Bad Request", false},
        {"GET /metrics HTTP/1.1\r\nNoColon\r\n\r\n", "HTTP/1.1 400 Bad Request", false},
        {"GET /metrics HTTP/1.1\r\n: empty name\r\n\r\n", "HTTP/1.1 400 Bad Request", false},
        {"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\n\n", "HTTP/1.1 400 Bad Request", false},
    };
    // Counts calls to the render callback, so each case can check whether rendering happened.
    int renders = 0;
    // Returns a different body for each format. A body of "text\n" therefore also shows that a
    // request with no Accept header was rendered as Text004.
    const TRenderMetrics render = [&renders](F format) {
        ++renders;
        return std::string(format == F::OpenMetrics100 ? "om\n" : "text\n");
    };
    for (const RequestCase& c : cases) {
        const int before = renders;
        const std::string response = AnswerRequest(c.head, render);
        EXPECT_EQ(response.substr(0, response.find("\r\n")), c.statusLine) << c.head;
        EXPECT_NE(response.find("\r\nConnection: close\r\n"), std::string::npos) << c.head;
        // Everything after the first empty line is the body; adding 4 skips the CRLF CRLF itself.
        const std::string body = response.substr(response.find("\r\n\r\n") + 4);
        // Content-Length must equal the exact number of body bytes, for error answers as well as
        // metrics answers.
        EXPECT_NE(response.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"),
                  std::string::npos)
            << c.head;
        EXPECT_EQ(body == "text\n", c.metricsBody) << c.head;
        // Only a metrics request renders the metrics.
        EXPECT_EQ(renders - before, c.metricsBody ? 1 : 0) << c.head;
        // The check works both ways: the Allow header appears on every 405 answer and on no other.
        const bool allow = response.find("\r\nAllow: GET, HEAD\r\n") != std::string::npos;
        EXPECT_EQ(allow, std::string(c.statusLine).find("405") != std::string::npos) << c.head;
    }
}

// For each path, including a 404 and the index page, the HEAD answer must be exactly the GET
// headers. That includes the Content-Length of a body that HEAD does not send.
TEST(HttpExchange, HeadHasTheHeadersOfGetAndNoBody) {
    const TRenderMetrics render = [](F) { return std::string("0123456789\n"); };
    for (const char* path : {"/metrics", "/", "/nowhere"}) {
        const std::string get =
            AnswerRequest("GET " + std::string(path) + " HTTP/1.1\r\n\r\n", render);
        const std::string head =
            AnswerRequest("HEAD " + std::string(path) + " HTTP/1.1\r\n\r\n", render);
        // The cut keeps the terminating empty line, so HEAD must end with CRLF CRLF too.
        const std::string getHeaders = get.substr(0, get.find("\r\n\r\n") + 4);
        EXPECT_EQ(head, getHeaders) << path;
        // Makes sure GET really carried a body, so the equality above is not comparing two
        // bodiless answers.
        EXPECT_GT(get.size(), getHeaders.size()) << path;
    }
}

// Checks that the header name is matched in any case and that the value may follow the colon
// without a space.
TEST(HttpExchange, AcceptHeaderAnyCaseChoosesOpenMetrics) {
    const TRenderMetrics render = [](F format) {
        return std::string(format == F::OpenMetrics100 ? "om\n" : "text\n");
    };
    const std::string open = AnswerRequest(
        "GET /metrics HTTP/1.1\r\nHost: a\r\naCCEPT:application/openmetrics-text\r\n\r\n", render);
    EXPECT_NE(open.find("Content-Type: application/openmetrics-text; version=1.0.0"),
              std::string::npos);
    // The last three bytes are the body that the render callback produces for OpenMetrics.
    EXPECT_EQ(open.substr(open.size() - 3), "om\n");
    // A header after the empty line is the body's, not the head's.
    const std::string text = AnswerRequest(
        "GET /metrics HTTP/1.1\r\n\r\nAccept: application/openmetrics-text\r\n", render);
    EXPECT_NE(text.find("Content-Type: text/plain; version=0.0.4"), std::string::npos);
    // The index page links to the metrics.
    EXPECT_NE(AnswerRequest("GET / HTTP/1.1\r\n\r\n", render).find("href=\"/metrics\""),
              std::string::npos);
}

} // namespace
} // namespace kz::exporter
