#include "NetFunctions.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include <QLocale>

#include "NetworkTables.h"

namespace kz {

namespace {

// The fill call into the array's own block. True when the platform filled
// it and the array took rows; otherwise the array is still empty.
template <typename Table, typename Row>
bool Fill(TTableArray<Table, Row>& array, std::uint32_t size,
          std::uint32_t (*call)(Table*, std::uint32_t&, bool), bool sort) {
    // Exactly the size asked for, though the block may be larger: a table
    // that grew since the size query must answer ERROR_INSUFFICIENT_BUFFER.
    const std::uint32_t given = size;
    Table* table = array.TableBuffer(given);
    if (call(table, size, sort) != platform::NO_ERROR)
        return false;
    // A row count that the given size cannot hold is believed only as far as
    // the size goes: never read rows the platform did not write.
    const std::size_t fits = (given - offsetof(Table, table)) / sizeof(Row);
    array.SetSize(std::min<std::size_t>(table->dwNumEntries, fits));
    return !array.empty();
}

// One snapshot: ask for the size, then let the platform fill the rows into
// the array's block (no copy). Any answer outside the protocol leaves the
// array as it was: callers pass it empty, and one that holds rows is filled
// through a fresh array that replaces it only on success.
template <typename Table, typename Row>
void TakeSnapshot(TTableArray<Table, Row>& array,
                  std::uint32_t (*call)(Table*, std::uint32_t&, bool), bool sort) {
    std::uint32_t size = 0;
    if (call(nullptr, size, sort) != platform::ERROR_INSUFFICIENT_BUFFER)
        return;
    if (size < offsetof(Table, table))
        return;
    if (array.empty()) {
        Fill(array, size, call, sort);
        return;
    }
    TTableArray<Table, Row> fresh;
    if (Fill(fresh, size, call, sort))
        array = std::move(fresh);
}

} // namespace

void GetMibIfArray(TMIBIfArray& array) {
    TakeSnapshot(array, &platform::GetIfTable, false);
}

void GetMibIPAddrArray(TMibIPAddrArray& array) {
    TakeSnapshot(array, &platform::GetIpAddrTable, true);
}

QString IPAddrToText(std::uint32_t address) {
    QString text;
    for (int pass = 0; pass < 4; ++pass) {
        text += QString::asprintf("%3d.", static_cast<int>(address & 0xFF));
        address >>= 8;
    }
    text.chop(1);
    return text;
}

QString PhysAddrToText(const std::uint8_t (&address)[8], std::uint32_t count) {
    if (count == 0)
        return QStringLiteral("00-00-00-00-00-00");
    count = std::min<std::uint32_t>(count, 8);
    QString text;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i > 0)
            text += QLatin1Char('-');
        text += QStringLiteral("%1").arg(address[i], 2, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}

namespace {

// Wide enough for a 64-bit count times 200 or 2000.
__extension__ using Wide = unsigned __int128;

struct Rung {
    std::uint64_t divisor;
    const char* unit;
};

// The amount in hundredths of the unit that is divisor large, rounded half
// up on the exact quotient: binary floating point would turn 1152 / 1024 =
// 1.125 into 1.12.
std::uint64_t Hundredths(std::uint64_t amount, std::uint64_t divisor) {
    return static_cast<std::uint64_t>((Wide{amount} * 200 + divisor) / (Wide{2} * divisor));
}

// Hundredths as text: the whole units grouped by threes, two decimals, this
// locale's separators, then the unit.
QString Written(std::uint64_t hundredths, const char* unit) {
    const QString digits = QString::number(hundredths / 100);
    const QLocale locale;
    const QString group = locale.groupSeparator();
    QString text;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += group;
        text += digits[i];
    }
    text += locale.decimalPoint();
    text += QStringLiteral("%1").arg(hundredths % 100, 2, 10, QLatin1Char('0'));
    text += QLatin1String(unit);
    return text;
}

// The index of the largest rung whose divisor the amount reaches (the first
// one below all).
template <std::size_t N> std::size_t RungFor(std::uint64_t amount, const Rung (&rungs)[N]) {
    std::size_t i = 0;
    while (i + 1 < N && amount >= rungs[i + 1].divisor)
        ++i;
    return i;
}

} // namespace

QString FormatBytes(std::uint64_t bytes) {
    static constexpr Rung rungs[] = {{1, " B"},
                                     {1ULL << 10, " KB"},
                                     {1ULL << 20, " MB"},
                                     {1ULL << 30, " GB"},
                                     {1ULL << 40, " TB"}};
    const Rung& rung = rungs[RungFor(bytes, rungs)];
    return Written(Hundredths(bytes, rung.divisor), rung.unit);
}

QString FormatBits(std::uint64_t bits) {
    static constexpr Rung rungs[] = {{1, " bit"},
                                     {1000ULL, " kbit"},
                                     {1000ULL * 1000, " Mbit"},
                                     {1000ULL * 1000 * 1000, " Gbit"},
                                     {1000ULL * 1000 * 1000 * 1000, " Tbit"}};
    std::size_t i = RungFor(bits, rungs);
    std::uint64_t hundredths = Hundredths(bits, rungs[i].divisor);
    // What rounds up to 1000 of a unit is 1.00 of the next one: 999,995 bits
    // are 1.00 Mbit, not 1,000.00 kbit.
    if (hundredths >= 100000 && i + 1 < std::size(rungs)) {
        ++i;
        hundredths = Hundredths(bits, rungs[i].divisor);
    }
    return Written(hundredths, rungs[i].unit);
}

QString FormatRate(std::uint64_t bytesPerSecond, TRateUnit unit) {
    if (unit == TRateUnit::Bytes)
        return FormatBytes(bytesPerSecond) + QStringLiteral("/s");
    const std::uint64_t bits = bytesPerSecond > UINT64_MAX / 8 ? UINT64_MAX : bytesPerSecond * 8;
    return FormatBits(bits) + QStringLiteral("/s");
}

std::uint64_t BytesPerSecond(std::uint64_t bytes, std::uint64_t intervalMs) {
    if (intervalMs == 0)
        return bytes;
    const Wide rate = (Wide{bytes} * 2000 + intervalMs) / (Wide{2} * intervalMs);
    return rate > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(rate);
}

} // namespace kz
