/*
 * Turns the stat tool's command line into a StatOptions value and supplies its usage text.
 * ParseStatOptions walks the arguments once. It sets flags, range-checks counts through one shared
 * helper and hands each --serve value to ParseListenAddress. It then rejects mode combinations
 * that do not go together. The first bad argument or combination stops parsing, leaves a one-line
 * reason in error and returns nothing, so options come back only after every check has passed.
 */
#include "StatOptions.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace kz::tool {

namespace {

// Upper bound for -n/--ticks; takeCount accepts 1 to this value.
constexpr int MaxTicks = 1000000;
// The history keeps 400 days.
constexpr int MaxDays = 400;
// Upper bound for --every, in seconds: at most one textfile write a day.
constexpr int MaxEvery = 86400;

// "PORT", "ADDRESS:PORT", "ADDRESS:" or "[IPV6]:PORT" into the options.
bool ParseListenAddress(const QString& text, StatOptions& options, QString& error) {
    QString address = options.serveAddress;
    // With no colon at all, the whole text is the port.
    QString port = text;
    if (text.startsWith(QLatin1Char('['))) {
        // Looks for "]:" rather than "]", so "[::1]" without a colon is refused. "[::1]:" passes
        // with an empty port, which becomes DefaultPort below.
        const qsizetype close = text.indexOf(QLatin1String("]:"));
        if (close < 0) {
            error =
                QStringLiteral("bad address '%1' (an IPv6 address as [ADDRESS]:PORT)").arg(text);
            return false;
        }
        // Example: "[::1]:9000" has close at 4, so the address is mid(1, 3) = "::1" and the port
        // is mid(6) = "9000".
        address = text.mid(1, close - 1);
        port = text.mid(close + 2);
    } else if (text.count(QLatin1Char(':')) > 1) {
        // "::1:9000" could be read two ways.
        error = QStringLiteral("bad address '%1' (an IPv6 address as [ADDRESS]:PORT)").arg(text);
        return false;
    } else if (text.contains(QLatin1Char(':'))) {
        address = text.section(QLatin1Char(':'), 0, -2);
        port = text.section(QLatin1Char(':'), -1);
    }
    // An empty port, from "ADDRESS:" or "[ADDRESS]:", means the default port.
    if (port.isEmpty())
        port = QString::number(DefaultPort);
    // Numeric addresses only, IPv4 in its four-number form (inet_pton takes
    // none of the short forms of inet_aton: "1.2.3" would be 1.2.0.3).
    const QByteArray text8 = address.toLatin1();
    // An in6_addr is large enough for either family, so one buffer serves both the IPv4 and the
    // IPv6 attempt.
    in6_addr v6{};
    // Sized for the longest IPv6 text, so the IPv4 form always fits as well.
    char canonical[INET6_ADDRSTRLEN] = {};
    // Writing the parsed address back with inet_ntop stores its canonical text; for example,
    // "0:0:0:0:0:0:0:1" is stored as "::1".
    if (::inet_pton(AF_INET, text8.constData(), &v6) == 1) {
        ::inet_ntop(AF_INET, &v6, canonical, sizeof(canonical));
    } else if (::inet_pton(AF_INET6, text8.constData(), &v6) == 1) {
        ::inet_ntop(AF_INET6, &v6, canonical, sizeof(canonical));
    } else {
        error = QStringLiteral("bad address '%1' (an IPv4 or IPv6 address)").arg(address);
        return false;
    }
    // Port 0 passes this check, and so does any value up to the 16-bit limit; non-numeric text
    // fails toUInt.
    bool ok = false;
    const uint number = port.toUInt(&ok);
    if (!ok || number > 65535) {
        error = QStringLiteral("bad port '%1' (0 to 65535)").arg(port);
        return false;
    }
    // Options change only once both address and port are valid, so a refused --serve leaves the
    // previous values in place.
    options.serveAddress = QString::fromLatin1(canonical);
    options.servePort = static_cast<int>(number);
    return true;
}

} // namespace

// Returns the fixed help text, which lists the defaults of StatOptions and the rules
// ParseStatOptions enforces.
QString StatUsage() {
    return QStringLiteral(
        "Usage: korvane-zivav-stat [-i INDEX|all] [-n TICKS] [--bytes|--json]\n"
        "       korvane-zivav-stat --totals [--days N] [--json]\n"
        "       korvane-zivav-stat --programs [--days N] [--json]\n"
        "       korvane-zivav-stat --limits [--json]\n"
        "       korvane-zivav-stat --programs --live [-i INDEX|all] [-n TICKS] [--json]\n"
        "       korvane-zivav-stat --serve [ADDRESS:]PORT | --textfile DIR [--every N]\n"
        "Lists the network interfaces, then prints the download and upload of one\n"
        "interface (or of all: the interfaces of the default routes, each byte\n"
        "once) once a second. Ctrl-C ends it after the last complete line.\n"
        "With --totals it prints the meter's traffic history instead: the bytes of\n"
        "each of the last N local days (today the last), one line per day and\n"
        "interface, the sum as interface \"all\". It reads the history the meter\n"
        "beside it keeps and changes nothing. With --programs it prints the bytes of\n"
        "each program on each of those days, one line per day and program.\n"
        "With --programs --live it prints, for each of TICKS ticks, the bytes each\n"
        "program moved over TCP, one line per program, then the interface's bytes\n"
        "no socket accounts for as \"Unattributed\" (UDP, QUIC, headers, short\n"
        "connections); other users' sockets are \"Other users\". The lines of a\n"
        "tick add up to the interface's bytes of the tick.\n"
        "With --limits it prints each data limit of the meter's limits.conf: its\n"
        "period, the bytes used (as the meter last wrote them: at most a minute\n"
        "behind a running meter), the share of the limit, the days left, the daily\n"
        "allowance and the projection for the period's end.\n"
        "\n"
        "  -i, --interface INDEX|all  interface index to watch (default: all)\n"
        "  -n, --ticks TICKS          number of one-second ticks to print (default: 5)\n"
        "      --bytes                print the raw byte deltas instead of rates\n"
        "      --json                 print one JSON object per tick: interval_ms,\n"
        "                             down_bytes, up_bytes, down_rate, up_rate\n"
        "                             (rates in bytes per second)\n"
        "      --totals               print the daily totals of the traffic history\n"
        "      --programs             print the daily totals per program\n"
        "      --days N               with --totals or --programs: how many days\n"
        "                             (default: 30); with --json each line is\n"
        "                             {\"day\": \"YYYY-MM-DD\", \"interface\": NAME,\n"
        "                             \"down_bytes\": N, \"up_bytes\": N}, with\n"
        "                             \"program\" in place of \"interface\" for --programs\n"
        "      --programs --live      print the bytes of each program per tick; with\n"
        "                             --json each line is {\"tick\": N, \"program\": NAME,\n"
        "                             \"down_bytes\": N, \"up_bytes\": N}\n"
        "      --limits               print the data limits' usage; with --json each\n"
        "                             line is one object with the keys name,\n"
        "                             interface, period_start, period_end, limit_bytes,\n"
        "                             used_bytes, share, days_left,\n"
        "                             allowance_bytes_per_day, projected_bytes\n"
        "      --serve [ADDRESS:]PORT serve the counters to Prometheus at\n"
        "                             http://ADDRESS:PORT/metrics until SIGTERM or\n"
        "                             Ctrl-C (ADDRESS 127.0.0.1 unless given; an IPv6\n"
        "                             address in brackets; PORT 9796 when only an\n"
        "                             address is given as ADDRESS:)\n"
        "      --textfile DIR         write the same counters into DIR/korvane_zivav.prom\n"
        "                             for node_exporter's textfile collector\n"
        "      --every N              with --textfile: every N seconds (default: 10)\n"
        "  -h, --help                 show this help\n"
        "      --version              show the version\n"
        "\n"
        "Exit status: 0 done; 1 the interface table or the traffic history cannot\n"
        "be read (no history yet, for one); 2 a bad command line or interface\n"
        "index; 130 ended by Ctrl-C. With --limits: 0 every limit under its\n"
        "warning thresholds; 1 a warning threshold passed; 2 a limit passed; 3 an\n"
        "error (no limits file, one that cannot be read, a limit in it skipped, a\n"
        "history that cannot be read, a bad command line).\n");
}

// Makes one pass over the arguments, mapping each to a field of options. The cross-option rules
// are checked only after the loop, so the order on the command line does not matter.
std::optional<StatOptions> ParseStatOptions(const QStringList& arguments, QString& error) {
    StatOptions options;
    // These two flags record whether --days and --every were given, since their defaults already
    // sit in options and could not otherwise be told from explicit values.
    bool daysGiven = false;
    bool everyGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        QString name = argument;
        std::optional<QString> value;
        // Only long options take the "--name=value" form. The split is at the first '=', so the
        // value keeps any later '=' characters.
        if (argument.startsWith(QLatin1String("--")) && argument.contains(QLatin1Char('='))) {
            name = argument.section(QLatin1Char('='), 0, 0);
            value = argument.section(QLatin1Char('='), 1);
        }
        // Returns the inline value when one was split off. Otherwise it consumes the next argument
        // by advancing i, so the loop skips that argument. At the end of the list it sets error
        // instead.
        const auto takeValue = [&]() -> std::optional<QString> {
            if (value)
                return value;
            if (i + 1 < arguments.size())
                return arguments[++i];
            error = QStringLiteral("option %1 needs a value").arg(name);
            return std::nullopt;
        };
        // The value as a whole number from 1 to max.
        const auto takeCount = [&](const char* what, int max) -> std::optional<int> {
            const auto text = takeValue();
            if (!text)
                return std::nullopt;
            bool ok = false;
            const int count = text->toInt(&ok);
            // toInt fails on non-numbers and on values beyond int, so "-n 0", "-n abc" and "-n
            // 1000001" all end here with the 1-to-max range in the message.
            if (!ok || count < 1 || count > max) {
                error = QStringLiteral("bad number of %1 '%2' (1 to %3)")
                            .arg(QLatin1String(what), *text)
                            .arg(max);
                return std::nullopt;
            }
            return count;
        };
        // -h and --help match even with "=value". The other flags require no value: "--json=1"
        // matches none of the branches and ends as an unknown option.
        if (name == QLatin1String("-h") || name == QLatin1String("--help")) {
            options.help = true;
        } else if (name == QLatin1String("--version") && !value) {
            options.version = true;
        } else if (name == QLatin1String("--bytes") && !value) {
            options.bytes = true;
        } else if (name == QLatin1String("--json") && !value) {
            options.json = true;
        } else if (name == QLatin1String("--totals") && !value) {
            options.totals = true;
        } else if (name == QLatin1String("--programs") && !value) {
            options.programs = true;
        } else if (name == QLatin1String("--limits") && !value) {
            options.limits = true;
        } else if (name == QLatin1String("--live") && !value) {
            options.live = true;
        } else if (name == QLatin1String("--days")) {
            const auto days = takeCount("days", MaxDays);
            if (!days)
                return std::nullopt;
            options.days = *days;
            daysGiven = true;
        } else if (name == QLatin1String("-i") || name == QLatin1String("--interface")) {
            const auto text = takeValue();
            if (!text)
                return std::nullopt;
            // "all" maps to -1, the same as the default, and continue skips the numeric parse.
            if (*text == QLatin1String("all")) {
                options.interfaceIndex = -1;
                continue;
            }
            bool ok = false;
            const uint index = text->toUInt(&ok);
            // Indexes above 0x7FFFFFFF are refused because the cast to int32 would make them
            // negative; 0xFFFFFFFF would read as -1, meaning all.
            if (!ok || index > 0x7FFFFFFFU) {
                error = QStringLiteral("bad interface index '%1' (a number or 'all')").arg(*text);
                return std::nullopt;
            }
            options.interfaceIndex = static_cast<std::int32_t>(index);
        } else if (name == QLatin1String("--serve")) {
            const auto text = takeValue();
            if (!text)
                return std::nullopt;
            // A repeated --serve parses against the address the previous one stored. serve is set
            // only after a successful parse.
            if (!ParseListenAddress(*text, options, error))
                return std::nullopt;
            options.serve = true;
        } else if (name == QLatin1String("--textfile")) {
            const auto text = takeValue();
            if (!text)
                return std::nullopt;
            // An empty folder is refused because an empty textfileFolder is how every later check
            // reads "no --textfile".
            if (text->isEmpty()) {
                error = QStringLiteral("--textfile needs a folder");
                return std::nullopt;
            }
            options.textfileFolder = *text;
        } else if (name == QLatin1String("--every")) {
            // --every counts monitor updates; RunExporter writes the file on every N-th one.
            const auto every = takeCount("seconds", MaxEvery);
            if (!every)
                return std::nullopt;
            options.textfileEvery = *every;
            everyGiven = true;
        } else if (name == QLatin1String("-n") || name == QLatin1String("--ticks")) {
            const auto ticks = takeCount("ticks", MaxTicks);
            if (!ticks)
                return std::nullopt;
            options.ticks = *ticks;
        } else {
            // The message quotes the whole argument, including any "=value", not just the name.
            error = QStringLiteral("unknown option '%1' (try --help)").arg(argument);
            return std::nullopt;
        }
    }
    // --days fits only the history modes: --totals, or --programs without --live.
    if (daysGiven && !options.totals && !(options.programs && !options.live)) {
        error = QStringLiteral("--days goes with --totals or --programs (without --live)");
        return std::nullopt;
    }
    // The checks run in a fixed order and the first match decides the message. For example,
    // "--programs --totals --bytes" reports this one, not the --totals/--bytes check below.
    if (options.programs && (options.totals || options.bytes)) {
        error = QStringLiteral("--programs does not go with --totals or --bytes");
        return std::nullopt;
    }
    if (everyGiven && options.textfileFolder.isEmpty()) {
        error = QStringLiteral("--every goes with --textfile");
        return std::nullopt;
    }
    // The exporter modes stand alone, so --serve or --textfile together with any of the three
    // history or limit modes fails.
    if ((options.serve || !options.textfileFolder.isEmpty()) &&
        (options.totals || options.programs || options.limits)) {
        error = QStringLiteral(
            "--serve and --textfile do not go with --totals, --programs or --limits (they "
            "export the programs' bytes themselves)");
        return std::nullopt;
    }
    if (options.totals && options.bytes) {
        error = QStringLiteral("--totals prints bytes already; --bytes does not go with it");
        return std::nullopt;
    }
    // --limits with --json passes; --limits with --live fails at the next check, since --live
    // without --programs is refused.
    if (options.limits && (options.totals || options.bytes || options.programs)) {
        error = QStringLiteral("--limits goes with --json only");
        return std::nullopt;
    }
    if (options.live && !options.programs) {
        error = QStringLiteral("--live goes with --programs");
        return std::nullopt;
    }
    // Checked last, so it also catches "--bytes --json" in the plain tick mode.
    if (options.bytes && options.json) {
        error = QStringLiteral("--bytes and --json cannot be combined");
        return std::nullopt;
    }
    return options;
}

} // namespace kz::tool
