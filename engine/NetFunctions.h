#pragma once

#include <cstdint>

#include <QString>

#include "NetDataTypes.h"

namespace kz {

// Snapshot of the interface table into an array the caller passes empty; left
// as it was when the platform refuses the table.
void GetMibIfArray(TMIBIfArray& array);
// Snapshot of the IPv4 address table, sorted by address.
void GetMibIPAddrArray(TMibIPAddrArray& array);

// "%3d." per octet from the lowest byte, final point removed: 15 characters.
QString IPAddrToText(std::uint32_t address);
// Hyphenated upper-case hexadecimal of the first count bytes (at most 8);
// a count of 0 gives "00-00-00-00-00-00".
QString PhysAddrToText(const std::uint8_t (&address)[8], std::uint32_t count);
// Byte count with a B, KB, MB, GB or TB unit, two decimals rounded half up,
// the user's locale for the separators.
QString FormatBytes(std::uint64_t bytes);
// Bit count with a bit, kbit, Mbit, Gbit or Tbit unit (steps of 1000), two
// decimals rounded half up exactly as FormatBytes rounds. The unit is the
// largest the count reaches, or the next one where the count would round up
// to 1,000.00 of it (999,995 bits are 1.00 Mbit), so that the digits never
// exceed 999.99 below 1000 Tbit.
QString FormatBits(std::uint64_t bits);

// The unit rates are shown in: bytes (B/s, KB/s, ...) or bits (bit/s,
// kbit/s, ...).
enum class TRateUnit { Bytes, Bits };
// A rate as the meter writes it: FormatBytes of the bytes per second, or
// FormatBits of eight times as many bits (saturated at 2^64 - 1), and "/s".
QString FormatRate(std::uint64_t bytesPerSecond, TRateUnit unit);

// Bytes moved in intervalMs milliseconds as bytes per second: bytes * 1000 /
// intervalMs, rounded half up (saturated at 2^64 - 1). An interval of 0 (not
// measured) counts as one second. Every "/s" value shown comes from here.
std::uint64_t BytesPerSecond(std::uint64_t bytes, std::uint64_t intervalMs);

} // namespace kz
