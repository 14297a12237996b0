/*
 * Sets up a throwaway program folder with bin and config subfolders and an empty file at
 * ExecutablePath(), plus whole-file read and write helpers for tests. The constructor throws on
 * any failure, so no test runs in a half-made folder.
 */
#include "TempProgramFolder.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

TempProgramFolder::TempProgramFolder() {
    if (!dir.isValid() || !QDir(dir.path()).mkdir(QStringLiteral("bin")) ||
        !QDir(dir.path()).mkdir(QStringLiteral("config")))
        throw std::runtime_error("cannot make a temporary program folder");
    QFile exe(ExecutablePath());
    if (!exe.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot make a pretend program file");
}

// A file that cannot be opened reads as an empty array, so a missing file and an empty one look
// alike here.
QByteArray TempProgramFolder::ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void TempProgramFolder::WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A write shorter than the whole array counts as a failure, just as an open error does.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a test file");
}
