/*
 * Renders metric families as Prometheus text 0.0.4 or OpenMetrics 1.0.0, and picks between them
 * from an HTTP Accept header. RenderExposition writes HELP, TYPE and, for OpenMetrics, UNIT lines
 * per family, then one line per sample with escaped label values, and closes OpenMetrics with "#
 * EOF". NegotiateFormat splits the header into comma-separated entries and hands each entry's
 * parameters to EntryWeight. It keeps the highest weight seen for OpenMetrics and the highest for
 * plain text or wildcards.
 */
#include "Exposition.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace kz::exporter {

namespace {

// The suffix each sample of a family of that type carries.
std::string_view SampleSuffix(TMetricType type) {
    switch (type) {
    case TMetricType::Counter:
        return "_total";
    case TMetricType::Info:
        return "_info";
    case TMetricType::Gauge:
        break;
    }
    // Gauge samples keep the family name unchanged.
    return {};
}

std::string_view TypeName(TMetricType type, TExpositionFormat format) {
    switch (type) {
    case TMetricType::Counter:
        return "counter";
    case TMetricType::Info:
        // The 0.0.4 text has no info type: an info is a gauge of value 1.
        return format == TExpositionFormat::OpenMetrics100 ? "info" : "gauge";
    case TMetricType::Gauge:
        break;
    }
    return "gauge";
}

// HELP text: the 0.0.4 text escapes backslash and line feed; OpenMetrics
// escapes the double quote too, as in a label value.
void AppendHelp(std::string& out, std::string_view help, TExpositionFormat format) {
    for (const char c : help) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '"' && format == TExpositionFormat::OpenMetrics100)
            out += "\\\"";
        else
            out += c;
    }
}

// Label-value escaping is the same in both formats, unlike HELP text.
void AppendEscaped(std::string& out, std::string_view value) {
    for (const char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
}

// 24 bytes hold the 20 digits of the largest uint64 value, so to_chars always has room and its
// error result needs no check.
void AppendNumber(std::string& out, std::uint64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
    out.append(digits, end);
}

// Only spaces and tabs are stripped, the optional whitespace around Accept's commas, semicolons
// and equals signs.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Characters pass through unsigned char before tolower, since tolower is undefined for negative
// values other than EOF.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The weight of one Accept entry's parameters ("q=0.5"), 1 without one;
// version receives the version parameter's value.
double EntryWeight(std::string_view parameters, std::string_view& version) {
    double weight = 1.0;
    while (!parameters.empty()) {
        const auto semicolon = parameters.find(';');
        const std::string_view parameter = Trim(parameters.substr(0, semicolon));
        // A parameter with no semicolon after it is the last one.
        parameters = semicolon == std::string_view::npos ? std::string_view{}
                                                         : parameters.substr(semicolon + 1);
        const auto equals = parameter.find('=');
        // A parameter without "=" is skipped and leaves the weight as it was.
        if (equals == std::string_view::npos)
            continue;
        const std::string_view name = Trim(parameter.substr(0, equals));
        const std::string_view value = Trim(parameter.substr(equals + 1));
        if (EqualNoCase(name, "q")) {
            // q is 0 to 1 with at most three decimals: read it by hand, as
            // strtod would follow the locale.
            double q = 0;
            double scale = 1;
            bool point = false;
            // "0.5" gives 0.5, and "0.25x" stops at x with 0.25. "1.2.3" stops at the second point
            // with 1.2, clamped to 1, and "2" is clamped to 1 as well. An empty or non-numeric
            // value gives weight 0.
            for (const char c : value) {
                if (c == '.' && !point)
                    point = true;
                else if (c >= '0' && c <= '9') {
                    if (point)
                        q += (c - '0') * (scale /= 10);
                    else
                        q = q * 10 + (c - '0');
                } else
                    break;
            }
            weight = std::clamp(q, 0.0, 1.0);
        } else if (EqualNoCase(name, "version")) {
            version = value;
        }
    }
    return weight;
}

} // namespace

std::string EscapeLabelValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    AppendEscaped(out, value);
    return out;
}

std::string RenderExposition(const std::vector<TMetricFamily>& families, TExpositionFormat format) {
    const bool open = format == TExpositionFormat::OpenMetrics100;
    // The reserve is a rough guess of about 80 bytes per sample line and 200 per family header; a
    // wrong guess only costs reallocations.
    std::size_t samples = 0;
    for (const auto& family : families)
        samples += family.Samples.size();
    std::string out;
    out.reserve(samples * 80 + families.size() * 200 + 16);
    for (const auto& family : families) {
        const std::string_view suffix = SampleSuffix(family.Type);
        // The 0.0.4 text names the family by its samples' name; OpenMetrics
        // by the name without the type's suffix.
        std::string_view described = family.Name;
        // For the counter "korvane_zivav_receive_bytes" the samples are
        // "korvane_zivav_receive_bytes_total". In 0.0.4, HELP and TYPE use that longer name; in
        // OpenMetrics they use the family name.
        const std::string sampleName = family.Name + std::string(suffix);
        if (!open)
            described = sampleName;
        out += "# HELP ";
        out += described;
        out += ' ';
        AppendHelp(out, family.Help, format);
        out += "\n# TYPE ";
        out += described;
        out += ' ';
        out += TypeName(family.Type, format);
        out += '\n';
        if (open && !family.Unit.empty()) {
            out += "# UNIT ";
            out += described;
            out += ' ';
            out += family.Unit;
            out += '\n';
        }
        for (const auto& sample : family.Samples) {
            out += sampleName;
            // A sample without labels is written as the bare name followed by its value.
            if (!sample.Labels.empty()) {
                out += '{';
                bool first = true;
                // Label names are written as stored and in stored order; only values are escaped.
                for (const auto& [name, value] : sample.Labels) {
                    if (!first)
                        out += ',';
                    first = false;
                    out += name;
                    out += "=\"";
                    AppendEscaped(out, value);
                    out += '"';
                }
                out += '}';
            }
            out += ' ';
            // Values are unsigned integers, written without a decimal point or exponent.
            AppendNumber(out, sample.Value);
            out += '\n';
        }
    }
    if (open)
        out += "# EOF\n";
    return out;
}

// "application/openmetrics-text;version=1.0.0;q=0.5,text/plain;q=0.5" ties at 0.5 and picks
// OpenMetrics. With text/plain unweighted, text has weight 1 and wins. An empty header leaves
// openWeight at 0 and gives text 0.0.4.
TExpositionFormat NegotiateFormat(std::string_view accept) {
    double openWeight = 0;
    double textWeight = 0;
    while (!accept.empty()) {
        const auto comma = accept.find(',');
        std::string_view entry = Trim(accept.substr(0, comma));
        accept = comma == std::string_view::npos ? std::string_view{} : accept.substr(comma + 1);
        const auto semicolon = entry.find(';');
        const std::string_view type = Trim(entry.substr(0, semicolon));
        std::string_view version;
        const double weight = EntryWeight(
            semicolon == std::string_view::npos ? std::string_view{} : entry.substr(semicolon + 1),
            version);
        if (EqualNoCase(type, "application/openmetrics-text")) {
            // An entry naming another OpenMetrics version is ignored, not answered with 1.0.0.
            if (version.empty() || version == "1.0.0")
                openWeight = std::max(openWeight, weight);
        } else if (EqualNoCase(type, "text/plain") || EqualNoCase(type, "text/*") ||
                   type == "*/*") {
            textWeight = std::max(textWeight, weight);
        }
    }
    return openWeight > 0 && openWeight >= textWeight ? TExpositionFormat::OpenMetrics100
                                                      : TExpositionFormat::Text004;
}

std::string_view ContentType(TExpositionFormat format) {
    return format == TExpositionFormat::OpenMetrics100
               ? "application/openmetrics-text; version=1.0.0; charset=utf-8"
               : "text/plain; version=0.0.4; charset=utf-8";
}

} // namespace kz::exporter
