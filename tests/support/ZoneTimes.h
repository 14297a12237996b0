#pragma once

#include <cstdint>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace kz::test {

// The UTC seconds of an ISO 8601 time with its offset ("2026-03-29T01:30:00Z").
inline std::int64_t Utc(const char* text) {
    const QDateTime time = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    EXPECT_TRUE(time.isValid()) << text;
    return time.toSecsSinceEpoch();
}

// A time zone by its IANA name ("Europe/Berlin").
inline QTimeZone Zone(const char* id) {
    const QTimeZone zone{QByteArray(id)};
    EXPECT_TRUE(zone.isValid()) << id;
    return zone;
}

} // namespace kz::test
