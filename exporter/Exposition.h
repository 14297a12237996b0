#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kz::exporter {

// The two text formats a Prometheus scrape can ask for.
enum class TExpositionFormat {
    Text004,        // text/plain; version=0.0.4
    OpenMetrics100, // application/openmetrics-text; version=1.0.0
};

enum class TMetricType { Counter, Gauge, Info };

using TLabels = std::vector<std::pair<std::string, std::string>>;

struct TMetricSample {
    TLabels Labels;
    std::uint64_t Value = 0;
};

// One metric family. Name is the family's name without the suffix its type
// adds to each sample ("korvane_zivav_receive_bytes" for the counter whose
// samples are "korvane_zivav_receive_bytes_total", "korvane_zivav_uplink"
// for the info whose samples are "korvane_zivav_uplink_info"). Unit, when
// set, must end the name ("bytes").
struct TMetricFamily {
    std::string Name;
    std::string Help;
    std::string Unit;
    TMetricType Type = TMetricType::Counter;
    std::vector<TMetricSample> Samples;
};

// The families as exposition text: HELP and TYPE once per family, then its
// samples; the OpenMetrics text ends with "# EOF".
std::string RenderExposition(const std::vector<TMetricFamily>& families, TExpositionFormat format);

// A label value with backslash, double quote and line feed escaped.
std::string EscapeLabelValue(std::string_view value);

// The format a scrape's Accept header asks for: OpenMetrics 1.0 when it
// names application/openmetrics-text (version 1.0.0 or none) with a weight
// at least that of every text/plain or wildcard entry; else text 0.0.4.
TExpositionFormat NegotiateFormat(std::string_view accept);

// The Content-Type header value of the format.
std::string_view ContentType(TExpositionFormat format);

} // namespace kz::exporter
