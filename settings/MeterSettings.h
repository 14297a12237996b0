#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <QSize>

namespace kz {

// The settings record. It is also, byte for byte, the whole content of the
// settings file: 44 bytes, little-endian, no header. The in-memory layout
// matches the file; the file is still read and written field by field.
struct TMeterSettings {
    std::uint8_t AlwaysOnTop;       // boolean byte: 0 off, 1 on
    std::uint8_t ShowWindowCaption; // boolean byte
    std::uint8_t LaunchAtStartup;   // boolean byte
    std::uint8_t StartMinimized;    // boolean byte
    std::uint8_t ShowGridLines;     // boolean byte
    std::uint8_t Transparent;       // boolean byte
    std::uint8_t ShowBitsPerSecond; // boolean byte: rates in bits, not bytes
    std::uint8_t Padding1;
    std::uint32_t TransparencyPercent; // opacity 10..100 when Transparent
    std::uint32_t BackColor;           // colours are 0x00BBGGRR
    std::uint32_t GridColor;
    std::int32_t InterfaceIndex; // -1 = all interfaces summed
    std::uint32_t DownGraphColor;
    std::uint8_t DownGraphType; // 0 bar, anything else line
    std::uint8_t DownGraphArea; // 0: DownGraphType decides; else area (TraceStyleOf)
    std::uint8_t Padding2[2];
    std::uint32_t UpGraphColor;
    std::uint8_t UpGraphType;
    std::uint8_t UpGraphArea; // as DownGraphArea, for the upload trace
    std::uint16_t WindowLeft; // low 16 bits of the window's left edge
    std::uint16_t WindowTop;
    std::uint8_t Padding4[2];
};

static_assert(sizeof(TMeterSettings) == 44);
static_assert(offsetof(TMeterSettings, AlwaysOnTop) == 0);
static_assert(offsetof(TMeterSettings, ShowWindowCaption) == 1);
static_assert(offsetof(TMeterSettings, LaunchAtStartup) == 2);
static_assert(offsetof(TMeterSettings, StartMinimized) == 3);
static_assert(offsetof(TMeterSettings, ShowGridLines) == 4);
static_assert(offsetof(TMeterSettings, Transparent) == 5);
static_assert(offsetof(TMeterSettings, ShowBitsPerSecond) == 6);
static_assert(offsetof(TMeterSettings, TransparencyPercent) == 8);
static_assert(offsetof(TMeterSettings, BackColor) == 12);
static_assert(offsetof(TMeterSettings, GridColor) == 16);
static_assert(offsetof(TMeterSettings, InterfaceIndex) == 20);
static_assert(offsetof(TMeterSettings, DownGraphColor) == 24);
static_assert(offsetof(TMeterSettings, DownGraphType) == 28);
static_assert(offsetof(TMeterSettings, UpGraphColor) == 32);
static_assert(offsetof(TMeterSettings, DownGraphArea) == 29);
static_assert(offsetof(TMeterSettings, UpGraphType) == 36);
static_assert(offsetof(TMeterSettings, UpGraphArea) == 37);
static_assert(offsetof(TMeterSettings, WindowLeft) == 38);
static_assert(offsetof(TMeterSettings, WindowTop) == 40);

constexpr std::size_t SettingsRecordSize = 44;
using SettingsBytes = std::array<std::uint8_t, SettingsRecordSize>;

// The record with every field at its default, for a virtual screen of the
// given size (the window sits 310 left of the right edge and 150 above the
// bottom edge, both taken modulo 2^16).
TMeterSettings DefaultSettings(QSize virtualScreen);

// A trace's style as the record keeps it in two bytes: the type byte (28
// for download, 36 for upload: 0 bar, anything else line) and the area byte
// right after it (29, 37). The area bytes were padding, written as 0 by
// every version before them, and 0 leaves the type byte's meaning as it
// was, so an older file reads exactly as before; any other value means
// area, whatever the type byte holds. Area is stored as type 1 and area 1,
// so that a version that knows no area bytes draws that trace as a line.
enum class TraceStyle : std::uint8_t { Bar, Line, Area };
TraceStyle TraceStyleOf(std::uint8_t type, std::uint8_t area);
// Writes a style into a trace's two bytes.
void StoreTraceStyle(TraceStyle style, std::uint8_t& type, std::uint8_t& area);

// File form of a record: padding written as 0. ShowBitsPerSecond sits in
// what files written before it held as padding, always 0 there, so such a
// file reads as bytes per second; so do the area bytes (see TraceStyle).
// Both are written back as they were read.
SettingsBytes EncodeSettings(const TMeterSettings& settings);
// Record from its file form; padding is ignored.
TMeterSettings DecodeSettings(const SettingsBytes& bytes);

} // namespace kz
