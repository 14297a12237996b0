#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A throw-away portable installation: <root>/bin/ holds the (pretend) program
// file and <root>/config/ exists, so that the settings file and the data,
// plugin and lib folders land in <root>.
class TempProgramFolder {
public:
    TempProgramFolder();
    QString Root() const { return dir.path(); }
    QString ExecutablePath() const { return dir.path() + QStringLiteral("/bin/korvane-zivav"); }
    QString ConfigFile() const { return dir.path() + QStringLiteral("/config/config.kmr"); }

    static QByteArray ReadAll(const QString& path);
    static void WriteAll(const QString& path, const QByteArray& bytes);

private:
    QTemporaryDir dir;
};
