#pragma once

#include <cstdint>
#include <memory>

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include "TrafficHistory.h"
#include "ZoneTimes.h"

namespace kz::test {

// A history file in a throw-away folder, at a scripted time, with what the
// history says kept in messages.
class HistoryFileFixture : public ::testing::Test {
protected:
    QString DatabasePath() const { return folder.path() + QStringLiteral("/history.sqlite"); }

    // A history on path (the test's file when empty) in the zone, on the
    // scripted clock, its messages kept.
    std::unique_ptr<TTrafficHistory>
    MakeHistory(const QString& path = {}, const char* zone = "UTC",
                TTrafficHistory::TMode mode = TTrafficHistory::TMode::ReadWrite) {
        auto history = std::make_unique<TTrafficHistory>(path.isEmpty() ? DatabasePath() : path,
                                                         mode, QTimeZone(QByteArray(zone)));
        history->Clock = [this] { return now; };
        history->OnProblem = [this](const QString& message) { messages << message; };
        return history;
    }
    // The statements with which the release before the data limits and the
    // per-program history made its file (schema version 1), before rows.
    static QStringList VersionOneSchema() {
        return {
            QStringLiteral("PRAGMA auto_vacuum = FULL"),
            QStringLiteral(
                "CREATE TABLE interfaces ( id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)"),
            QStringLiteral(
                "CREATE TABLE buckets ( hour INTEGER NOT NULL, interface INTEGER NOT NULL,"
                " down INTEGER NOT NULL, up INTEGER NOT NULL,"
                " PRIMARY KEY (hour, interface)) WITHOUT ROWID"),
            QStringLiteral("PRAGMA user_version = 1"),
            QStringLiteral("PRAGMA journal_mode = WAL"),
        };
    }
    // The damaged files moved aside beside the test's file.
    QStringList CorruptFiles() const {
        return QDir(folder.path())
            .entryList({QStringLiteral("history.sqlite.corrupt-*")}, QDir::Files);
    }

    QTemporaryDir folder;
    std::int64_t now = Utc("2026-12-12T12:30:00Z");
    QStringList messages;
};

} // namespace kz::test
