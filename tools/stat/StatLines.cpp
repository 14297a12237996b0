/*
 * Builds the text lines the stat tool prints, each ending in a newline: the per-tick rates, raw
 * bytes or JSON of a traffic sample, the daily totals of an interface or a program, one program's
 * share of a tick, a link speed and an address without padding. Every JSON string value goes
 * through JsonString. The functions keep no state and only format the values they are given.
 */
#include "StatLines.h"

#include "NetFunctions.h"

namespace kz::tool {

QString RateLine(const TTrafficSample& sample) {
    // A positive field width in arg right-aligns by padding spaces on the left, so the rate
    // columns line up from line to line.
    return QStringLiteral("down %1/s  up %2/s\n")
        .arg(FormatBytes(BytesPerSecond(sample.DownDelta, sample.IntervalMs)), 13)
        .arg(FormatBytes(BytesPerSecond(sample.UpDelta, sample.IntervalMs)), 13);
}

QString BytesLine(const TTrafficSample& sample) {
    // The deltas are printed unscaled, so summing them over the ticks gives the kernel's byte
    // counts for the whole run.
    return QStringLiteral("%1 %2\n").arg(sample.DownDelta).arg(sample.UpDelta);
}

QString JsonLine(const TTrafficSample& sample) {
    return QStringLiteral("{\"interval_ms\": %1, \"down_bytes\": %2, \"up_bytes\": %3, "
                          "\"down_rate\": %4, \"up_rate\": %5}\n")
        .arg(sample.IntervalMs)
        .arg(sample.DownDelta)
        .arg(sample.UpDelta)
        .arg(BytesPerSecond(sample.DownDelta, sample.IntervalMs))
        .arg(BytesPerSecond(sample.UpDelta, sample.IntervalMs));
}

QString JsonString(const QString& text) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\') + c;
        else if (c.unicode() < 0x20)
            quoted += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            quoted += c;
    }
    return quoted + QLatin1Char('"');
}

QString ProgramDayLine(const TProgramTotal& total, bool json) {
    // One multi-argument call: a "%1" in a program's name stays as it is.
    const QString day = total.Day.toString(Qt::ISODate);
    if (json)
        return QStringLiteral("{\"day\": \"%1\", \"program\": %2, \"down_bytes\": %3, "
                              "\"up_bytes\": %4}\n")
            .arg(day, JsonString(total.Name), QString::number(total.Down),
                 QString::number(total.Up));
    return QStringLiteral("%1  %2  down %3  up %4\n")
        .arg(day, total.Name, QString::number(total.Down), QString::number(total.Up));
}

QString TotalsLine(const QString& interface, const THistoryTotal& total, bool json) {
    // Period is the date of the day; the interface name is filled in before the numbers.
    const QString day = total.Period.toString(Qt::ISODate);
    if (json)
        return QStringLiteral("{\"day\": \"%1\", \"interface\": %2, \"down_bytes\": %3, "
                              "\"up_bytes\": %4}\n")
            .arg(day, JsonString(interface))
            .arg(total.Down)
            .arg(total.Up);
    return QStringLiteral("%1  %2  down %3  up %4\n")
        .arg(day, interface)
        .arg(total.Down)
        .arg(total.Up);
}

QString ProgramLine(int tick, const TProgramUse& use, bool json) {
    // A row of the Unattributed kind always prints the fixed name, whatever its Name holds. Other
    // kinds, such as OtherUsers, print their own Name converted from UTF-8.
    const QString name = use.Kind == TProgramKind::Unattributed ? QStringLiteral("Unattributed")
                                                                : QString::fromStdString(use.Name);
    if (json)
        return QStringLiteral("{\"tick\": %1, \"program\": %2, \"down_bytes\": %3, "
                              "\"up_bytes\": %4}\n")
            .arg(tick)
            .arg(JsonString(name))
            .arg(use.DownBytes)
            .arg(use.UpBytes);
    return QStringLiteral("%1  %2  down %3  up %4\n")
        .arg(tick)
        .arg(name)
        .arg(use.DownBytes)
        .arg(use.UpBytes);
}

QString SpeedText(std::uint64_t bitsPerSecond) {
    // Zero has to be handled first: every unit divides it, so the loop would print "0 Tbit/s".
    if (bitsPerSecond == 0)
        return QStringLiteral("-");
    struct Unit {
        std::uint64_t size;
        const char* name;
    };
    static constexpr Unit units[] = {{1000000000000ULL, " Tbit/s"},
                                     {1000000000ULL, " Gbit/s"},
                                     {1000000ULL, " Mbit/s"},
                                     {1000ULL, " kbit/s"}};
    // The units run from largest to smallest and the first one that divides exactly wins. For
    // 2500000000, neither 10^12 nor 10^9 divides it but 10^6 does, giving "2500 Mbit/s". A value
    // such as 1234567 matches no unit and stays in bit/s.
    for (const Unit& unit : units)
        if (bitsPerSecond % unit.size == 0)
            return QString::number(bitsPerSecond / unit.size) + QLatin1String(unit.name);
    return QString::number(bitsPerSecond) + QLatin1String(" bit/s");
}

QString PlainAddress(const QString& padded) {
    QString plain = padded;
    // This removes every space, not only those next to the dots.
    plain.remove(QLatin1Char(' '));
    return plain;
}

} // namespace kz::tool
