#pragma once

#include <cstdint>
#include <optional>

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace kz {

// Which bytes count against a limit.
enum class TLimitDirection { Down, Up, Both };

// How long a limit's period lasts; each starts again at a local calendar
// edge (see TDataLimit::Start).
enum class TLimitPeriod { Month, Week, Day };

// One cap on the traffic of an interface, or of the sum of the counted
// interfaces, per month, week or day. It is kept in the limits file, one
// group per limit, and never in the settings record.
struct TDataLimit {
    // The group's name in the file, unique among the limits; the name the
    // user reads in the tooltip and the warnings ("Mobile").
    QString Name;
    // A kernel name ("wwan0"), or "all" for the sum the meter shows as All
    // Interfaces.
    QString Interface = QStringLiteral("all");
    // The amount, and the unit it was written in ("GB"): usage against the
    // limit is shown in that unit.
    std::uint64_t LimitBytes = 0;
    QString Unit = QStringLiteral("GB");
    TLimitDirection Direction = TLimitDirection::Both;
    TLimitPeriod Period = TLimitPeriod::Month;
    // Month: the day of the month the period starts on, 1-31 (a day past a
    // month's end means that month's last day). Week: the weekday, 1 for
    // Monday to 7 for Sunday. Day: not used.
    int Start = 1;
    // The shares, in percent, at which a warning is given; ascending, each
    // 1-1000.
    QList<int> WarnPercent{80, 100};
    // Usage from elsewhere (another device on the same plan, a phone's own
    // counter before the meter ran), entered by hand; counted once, in the
    // period that holds UsedDate. A null date: none.
    std::uint64_t UsedBytes = 0;
    QString UsedUnit = QStringLiteral("GB");
    QDate UsedDate;

    bool operator==(const TDataLimit&) const = default;
};

// Amounts of bytes as written in the limits file and in the dialog: a
// number with a unit, "50 GB", "1.5 GB", "700 MiB". The decimal units are
// powers of 1000, as carriers bill (B, kB, MB, GB, TB); the binary ones
// powers of 1024 (KiB, MiB, GiB, TiB).
namespace DataAmount {

// The units in the order a picker lists them, spelled as they are written.
QStringList Units();
// The decimal units only, those the dialog offers first.
QStringList DecimalUnits();
// Bytes per unit; 0 for a name that is not a unit. Matched ignoring case
// ("gb" is GB), since users type it either way.
std::uint64_t UnitBytes(const QString& unit);
// The unit's spelling as Units() lists it ("gb" -> "GB"); empty when none.
QString CanonicalUnit(const QString& unit);

struct TAmount {
    std::uint64_t Bytes = 0;
    QString Unit; // as Units() spells it
    bool operator==(const TAmount&) const = default;
};
// "50 GB", "50GB", "1.5 gb", "100 B", with a decimal point and up to 12
// decimals; no sign, no exponent. Nothing for anything else, for an amount
// past 2^63 - 1 bytes, or for a fraction of a byte ("0.5 B").
std::optional<TAmount> Parse(const QString& text);

// The exact amount in the unit, as Parse reads it back: "50 GB",
// "1.5 GB", "0.000001 GB" (bytes that the unit does not divide evenly are
// written with as many decimals as they need; an amount that a binary
// unit would need more than 12 decimals for is written in bytes, "N B").
QString Format(std::uint64_t bytes, const QString& unit);

// The number of a usage in the unit for reading, with one decimal at most
// ("31.2", "50", "0.4"); no unit. A unit that is not one counts in bytes.
QString Figure(std::uint64_t bytes, const QString& unit);

} // namespace DataAmount

// The words of the file for the enums ("down", "month") and back; nothing
// for a word that is none of them (matched ignoring case).
QString DirectionWord(TLimitDirection direction);
std::optional<TLimitDirection> DirectionFromWord(const QString& word);
QString PeriodWord(TLimitPeriod period);
std::optional<TLimitPeriod> PeriodFromWord(const QString& word);
// "Monday".."Sunday" for 1..7.
QString WeekdayWord(int weekday);
// 1..7 from an English weekday name or its first three letters, or from
// the digits 1..7; nothing else.
std::optional<int> WeekdayFromWord(const QString& word);

} // namespace kz
