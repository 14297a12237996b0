/*
 * Converts the 44-byte settings record to and from its little-endian file form, field by field at
 * fixed offsets. It also builds the default record from the virtual screen size and maps each
 * trace's type and area bytes to a TraceStyle and back. EncodeSettings and DecodeSettings are
 * inverses on every named field; padding is written as zero and ignored on reading.
 */
#include "MeterSettings.h"

namespace kz {

namespace {

// Least significant byte first: 0x001F1F1F at 16 gives the bytes 1F 1F 1F 00 at 16 to 19.
void Put32(SettingsBytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void Put16(SettingsBytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Reads from the highest byte down, so the byte at at+3 ends up most significant, undoing Put32.
std::uint32_t Get32(const SettingsBytes& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | b[at + i];
    return v;
}

std::uint16_t Get16(const SettingsBytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

} // namespace

// A nonzero area byte wins over the type: (0, 1) and (1, 1) are both Area, (0, 0) is Bar and (5,
// 0) is Line.
TraceStyle TraceStyleOf(std::uint8_t type, std::uint8_t area) {
    if (area != 0)
        return TraceStyle::Area;
    return type == 0 ? TraceStyle::Bar : TraceStyle::Line;
}

// Bar is stored as (0, 0), Line as (1, 0) and Area as (1, 1); TraceStyleOf maps each pair back to
// the same style.
void StoreTraceStyle(TraceStyle style, std::uint8_t& type, std::uint8_t& area) {
    type = style == TraceStyle::Bar ? 0 : 1;
    area = style == TraceStyle::Area ? 1 : 0;
}

TMeterSettings DefaultSettings(QSize virtualScreen) {
    TMeterSettings s{};
    s.AlwaysOnTop = 1;
    s.ShowWindowCaption = 1;
    s.LaunchAtStartup = 1;
    s.StartMinimized = 0;
    s.ShowGridLines = 1;
    s.Transparent = 1;
    s.ShowBitsPerSecond = 0;
    s.TransparencyPercent = 80;
    s.BackColor = 0x00000000;
    s.GridColor = 0x001F1F1F;
    s.InterfaceIndex = -1;
    s.DownGraphColor = 0x000000FF;
    s.DownGraphType = 0;
    s.DownGraphArea = 0;
    s.UpGraphColor = 0x0000FF00;
    s.UpGraphType = 0;
    s.UpGraphArea = 0;
    // The subtraction is done on the low 16 bits, so a screen narrower than
    // 310 pixels wraps instead of going negative.
    s.WindowLeft = static_cast<std::uint16_t>(virtualScreen.width() - 310);
    // On a 1920 x 1080 screen the window starts at left 1610, top 930.
    s.WindowTop = static_cast<std::uint16_t>(virtualScreen.height() - 150);
    return s;
}

SettingsBytes EncodeSettings(const TMeterSettings& s) {
    // Zero-initialised, so the padding bytes 7, 30 to 31 and 42 to 43 are written as 0.
    SettingsBytes b{};
    b[0] = s.AlwaysOnTop;
    b[1] = s.ShowWindowCaption;
    b[2] = s.LaunchAtStartup;
    b[3] = s.StartMinimized;
    b[4] = s.ShowGridLines;
    b[5] = s.Transparent;
    b[6] = s.ShowBitsPerSecond;
    Put32(b, 8, s.TransparencyPercent);
    Put32(b, 12, s.BackColor);
    Put32(b, 16, s.GridColor);
    // -1 is stored as FF FF FF FF, and DecodeSettings casts it back to -1.
    Put32(b, 20, static_cast<std::uint32_t>(s.InterfaceIndex));
    Put32(b, 24, s.DownGraphColor);
    b[28] = s.DownGraphType;
    b[29] = s.DownGraphArea;
    Put32(b, 32, s.UpGraphColor);
    b[36] = s.UpGraphType;
    b[37] = s.UpGraphArea;
    Put16(b, 38, s.WindowLeft);
    Put16(b, 40, s.WindowTop);
    return b;
}

TMeterSettings DecodeSettings(const SettingsBytes& b) {
    // Zero-initialised, so the padding fields hold 0 whatever the file has there.
    TMeterSettings s{};
    s.AlwaysOnTop = b[0];
    s.ShowWindowCaption = b[1];
    s.LaunchAtStartup = b[2];
    s.StartMinimized = b[3];
    s.ShowGridLines = b[4];
    s.Transparent = b[5];
    s.ShowBitsPerSecond = b[6];
    s.TransparencyPercent = Get32(b, 8);
    s.BackColor = Get32(b, 12);
    s.GridColor = Get32(b, 16);
    s.InterfaceIndex = static_cast<std::int32_t>(Get32(b, 20));
    s.DownGraphColor = Get32(b, 24);
    s.DownGraphType = b[28];
    s.DownGraphArea = b[29];
    s.UpGraphColor = Get32(b, 32);
    s.UpGraphType = b[36];
    s.UpGraphArea = b[37];
    s.WindowLeft = Get16(b, 38);
    s.WindowTop = Get16(b, 40);
    return s;
}

} // namespace kz
