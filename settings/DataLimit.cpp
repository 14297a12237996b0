/*
 * Converts amounts of bytes to and from text with a decimal or binary unit, all through the one
 * unit table below, and maps the limit enums and weekdays to the words of the limits file and
 * back. Parse and Format pair up: Format writes only text that Parse reads back to the same bytes,
 * falling back to plain bytes when 12 decimals cannot hold the amount. Figure is the rounded,
 * unit-free number for display.
 */
#include "DataLimit.h"

#include <array>
#include <limits>

#include <QRegularExpression>

namespace kz {

namespace {

struct TUnit {
    const char* Name;
    std::uint64_t Bytes;
};

// The five decimal units come first; DecimalUnits takes the first five entries, so reordering the
// table changes what it returns.
constexpr std::array<TUnit, 9> units{{
    {"B", 1},
    {"kB", 1000},
    {"MB", 1000 * 1000},
    {"GB", 1000ULL * 1000 * 1000},
    {"TB", 1000ULL * 1000 * 1000 * 1000},
    {"KiB", 1024},
    {"MiB", 1024 * 1024},
    {"GiB", 1024ULL * 1024 * 1024},
    {"TiB", 1024ULL * 1024 * 1024 * 1024},
}};

// The largest signed 64-bit value; Parse gives nothing for any amount above it.
constexpr std::uint64_t maxBytes = 0x7FFFFFFFFFFFFFFFULL;
// Enough for any byte count in a decimal unit up to TB.
constexpr int maxDecimals = 12;

// Returns a pointer into the static table, so it stays valid; nullptr when no name matches,
// ignoring case.
const TUnit* FindUnit(const QString& name) {
    for (const TUnit& unit : units)
        if (name.compare(QLatin1String(unit.Name), Qt::CaseInsensitive) == 0)
            return &unit;
    return nullptr;
}

// Parse calls this with at most 12, so the result, at most 10^12, cannot overflow.
std::uint64_t PowerOfTen(int n) {
    std::uint64_t p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

} // namespace

namespace DataAmount {

QStringList Units() {
    QStringList names;
    for (const TUnit& unit : units)
        names << QLatin1String(unit.Name);
    return names;
}

QStringList DecimalUnits() {
    return Units().mid(0, 5);
}

std::uint64_t UnitBytes(const QString& unit) {
    const TUnit* found = FindUnit(unit);
    return found ? found->Bytes : 0;
}

QString CanonicalUnit(const QString& unit) {
    const TUnit* found = FindUnit(unit);
    return found ? QLatin1String(found->Name) : QString();
}

std::optional<TAmount> Parse(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*([0-9]{1,19})(?:\\.([0-9]{1,12}))?\\s*([A-Za-z]{1,3})\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const TUnit* unit = FindUnit(match.captured(3));
    if (!unit)
        return std::nullopt;
    bool ok = false;
    // Nineteen digits always fit in 64 bits; the division test keeps whole * Bytes at or below
    // maxBytes.
    const std::uint64_t whole = match.captured(1).toULongLong(&ok);
    if (!ok || (unit->Bytes > 0 && whole > maxBytes / unit->Bytes))
        return std::nullopt;
    std::uint64_t bytes = whole * unit->Bytes;
    const QString fraction = match.captured(2);
    // "1.5 GB": digits 5, scale 10, part 5 * 10^9, which divides by 10, so extra is 5 * 10^8 and
    // the result is 1,500,000,000 bytes. "0.5 B": part 5, not divisible by 10, so nothing.
    if (!fraction.isEmpty()) {
        const std::uint64_t digits = fraction.toULongLong();
        const std::uint64_t scale = PowerOfTen(static_cast<int>(fraction.size()));
        // digits < scale <= 10^12 and a unit's bytes < 2^41: no overflow.
        const unsigned __int128 part = static_cast<unsigned __int128>(digits) * unit->Bytes;
        if (part % scale != 0)
            return std::nullopt; // a fraction of a byte
        const auto extra = static_cast<std::uint64_t>(part / scale);
        if (bytes > maxBytes - extra)
            return std::nullopt;
        bytes += extra;
    }
    return TAmount{bytes, QLatin1String(unit->Name)};
}

// An unknown unit counts in bytes. "1536, KiB": 1 with rest 512; 512 * 10 / 1024 gives digit 5 and
// rest 0, so "1.5 KiB". Every decimal unit divides 10^12, so its remainder always ends within 12
// decimals; 1 byte in TiB never does and comes out as "1 B".
QString Format(std::uint64_t bytes, const QString& unit) {
    const TUnit* found = FindUnit(unit);
    const std::uint64_t per = found ? found->Bytes : 1;
    const QString name = found ? QLatin1String(found->Name) : QStringLiteral("B");
    QString number = QString::number(bytes / per);
    std::uint64_t rest = bytes % per;
    QString decimals;
    for (int i = 0; rest != 0 && i < maxDecimals; ++i) {
        const unsigned __int128 scaled = static_cast<unsigned __int128>(rest) * 10;
        decimals += QChar(u'0' + static_cast<int>(scaled / per));
        rest = static_cast<std::uint64_t>(scaled % per);
    }
    // A binary unit's fraction that needs more decimals than Parse reads
    // is written in bytes.
    if (rest != 0)
        return QString::number(bytes) + QStringLiteral(" B");
    if (!decimals.isEmpty())
        number += QLatin1Char('.') + decimals;
    return number + QLatin1Char(' ') + name;
}

// 31,250,000,000 bytes in GB: (312,500,000,000 + 500,000,000) / 10^9 = 313 tenths, so "31.3". A
// unit of 0 bytes (unknown) is raised to 1.
QString Figure(std::uint64_t bytes, const QString& unit) {
    const std::uint64_t per = std::max<std::uint64_t>(UnitBytes(unit), 1);
    // Tenths, rounded half up, in whole numbers: no binary rounding of
    // 31.25 to 31.2.
    const unsigned __int128 tenths = (static_cast<unsigned __int128>(bytes) * 10 + per / 2) / per;
    const auto whole = static_cast<std::uint64_t>(tenths / 10);
    const auto tenth = static_cast<int>(tenths % 10);
    return tenth == 0 ? QString::number(whole) : QStringLiteral("%1.%2").arg(whole).arg(tenth);
}

} // namespace DataAmount

// Any value outside the listed cases also falls through to "both"; PeriodWord does the same with
// "month".
QString DirectionWord(TLimitDirection direction) {
    switch (direction) {
    case TLimitDirection::Down:
        return QStringLiteral("down");
    case TLimitDirection::Up:
        return QStringLiteral("up");
    case TLimitDirection::Both:
        break;
    }
    return QStringLiteral("both");
}

// Compares against DirectionWord, so the file's spellings live in one place.
std::optional<TLimitDirection> DirectionFromWord(const QString& word) {
    for (const TLimitDirection d :
         {TLimitDirection::Down, TLimitDirection::Up, TLimitDirection::Both})
        if (word.compare(DirectionWord(d), Qt::CaseInsensitive) == 0)
            return d;
    return std::nullopt;
}

QString PeriodWord(TLimitPeriod period) {
    switch (period) {
    case TLimitPeriod::Week:
        return QStringLiteral("week");
    case TLimitPeriod::Day:
        return QStringLiteral("day");
    case TLimitPeriod::Month:
        break;
    }
    return QStringLiteral("month");
}

std::optional<TLimitPeriod> PeriodFromWord(const QString& word) {
    for (const TLimitPeriod p : {TLimitPeriod::Month, TLimitPeriod::Week, TLimitPeriod::Day})
        if (word.compare(PeriodWord(p), Qt::CaseInsensitive) == 0)
            return p;
    return std::nullopt;
}

// Outside 1..7 the result is an empty string.
QString WeekdayWord(int weekday) {
    static const char* const names[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                        "Friday", "Saturday", "Sunday"};
    return weekday >= 1 && weekday <= 7 ? QLatin1String(names[weekday - 1]) : QString();
}

// Surrounding spaces are ignored; a single digit is tried before the names, and a name matches
// whole or by its first three letters, ignoring case ("tue" gives 2).
std::optional<int> WeekdayFromWord(const QString& word) {
    const QString w = word.trimmed();
    if (w.size() == 1 && w[0] >= u'1' && w[0] <= u'7')
        return w[0].unicode() - u'0';
    for (int day = 1; day <= 7; ++day) {
        const QString name = WeekdayWord(day);
        if (w.compare(name, Qt::CaseInsensitive) == 0 ||
            w.compare(name.left(3), Qt::CaseInsensitive) == 0)
            return day;
    }
    return std::nullopt;
}

} // namespace kz
