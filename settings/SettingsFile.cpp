#include "SettingsFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "FileKind.h"
#include "UniqueFd.h"

namespace kz::SettingsFile {

namespace {

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString ExpandedPath(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

std::string CreateErrorText(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot create file \"%1\". %2")
        .arg(ExpandedPath(path), reason)
        .toStdString();
}

// A temporary file that is removed unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const QByteArray& target) : name(target + ".XXXXXX") {
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        made = fd >= 0;
    }
    ~TemporaryFile() {
        Close();
        if (made && !renamed)
            ::unlink(name.constData());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    bool Valid() const { return fd >= 0; }
    int Get() const { return fd; }
    bool Close() {
        if (fd < 0)
            return true;
        const bool closed = ::close(fd) == 0;
        fd = -1;
        return closed;
    }
    bool RenameTo(const QByteArray& target) {
        renamed = ::rename(name.constData(), target.constData()) == 0;
        return renamed;
    }

private:
    QByteArray name;
    int fd = -1;
    bool made = false;
    bool renamed = false;
};

void SyncFolderOf(const QByteArray& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(path)).path());
    platform::TUniqueFd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        ::fsync(dir.Get()); // the rename is on disk once this returns
}

qint64 PlainWrite(QIODevice& device, const char* data, qint64 size) {
    return device.write(data, size);
}

// Refuses anything at path but a missing name or a writable regular file.
// Returns the permission bits of the file there, 0 when there is none.
mode_t CheckReplaceable(const QString& path, const QByteArray& native) {
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return 0; // nothing there: a new file is made
    if (!S_ISREG(st.st_mode))
        throw EFCreateError(
            CreateErrorText(path, QStringLiteral("It is %1, not a regular file, and is left alone.")
                                      .arg(platform::FileKindText(st.st_mode))));
    // A file the user made read-only keeps its content. The owner's write
    // bit is checked rather than access(2), which lets root write anything.
    if (!(st.st_mode & S_IWUSR))
        throw EFCreateError(CreateErrorText(path, QStringLiteral("Permission denied")));
    return st.st_mode & 07777;
}

} // namespace

TextResult ReadWhole(const QString& path, qint64 maxBytes) {
    TextResult result;
    const QByteArray native = Native(path);
    struct stat st {};
    if (path.isEmpty() || ::lstat(native.constData(), &st) != 0) {
        result.outcome = ReadResult::Missing;
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.outcome = ReadResult::Unusable;
        result.Reason = platform::FileKindText(st.st_mode);
        return result;
    }
    // O_NOFOLLOW and O_NONBLOCK: if the name was swapped for a link or a
    // pipe since the check, the open fails or returns at once instead of
    // following it or waiting for a writer.
    platform::TUniqueFd fd(
        ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0) {
        result.outcome = ReadResult::Unusable;
        result.Reason = QStringLiteral("not readable (%1)").arg(SystemReason(errno));
        return result;
    }
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        result.outcome = ReadResult::Unusable;
        result.Reason = platform::FileKindText(st.st_mode);
        return result;
    }
    // One byte more than asked for tells a longer file.
    result.Bytes.resize(maxBytes + 1);
    qint64 got = 0;
    while (got < result.Bytes.size()) {
        const ssize_t n = ::read(fd.Get(), result.Bytes.data() + got,
                                 static_cast<std::size_t>(result.Bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.outcome = ReadResult::Unusable;
            result.Reason = QStringLiteral("not readable (%1)").arg(SystemReason(errno));
            result.Bytes.clear();
            return result;
        }
        if (n == 0)
            break;
        got += n;
    }
    result.Longer = got > maxBytes;
    result.Bytes.resize(std::min(got, maxBytes));
    result.outcome = ReadResult::Complete;
    return result;
}

ReadResult Read(const QString& path) {
    ReadResult result;
    const auto size = static_cast<qint64>(result.Bytes.size());
    const TextResult text = ReadWhole(path, size);
    result.Reason = text.Reason;
    result.outcome = text.outcome;
    if (text.outcome != ReadResult::Complete)
        return result;
    std::memcpy(result.Bytes.data(), text.Bytes.constData(),
                static_cast<std::size_t>(text.Bytes.size()));
    if (text.Bytes.size() < size)
        result.outcome = ReadResult::Short;
    return result;
}

void Write(const QString& path, const SettingsBytes& bytes, const RecordWriter& writer) {
    WriteBytes(path,
               QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                       static_cast<qsizetype>(bytes.size())),
               writer);
}

void WriteBytes(const QString& path, const QByteArray& bytes, const RecordWriter& writer) {
    if (path.isEmpty())
        throw EFCreateError(CreateErrorText(path, QStringLiteral("No such file or directory")));
    const QByteArray native = Native(path);
    const mode_t oldMode = CheckReplaceable(path, native);

    TemporaryFile temporary(native);
    if (!temporary.Valid())
        throw EFCreateError(CreateErrorText(path, SystemReason(errno)));
    // The new file keeps the old one's permissions; a first one is private.
    if (oldMode != 0)
        ::fchmod(temporary.Get(), oldMode);
    {
        QFile device;
        if (!device.open(temporary.Get(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            throw EFCreateError(CreateErrorText(path, device.errorString()));
        const auto size = static_cast<qint64>(bytes.size());
        const qint64 written = (writer ? writer : PlainWrite)(device, bytes.constData(), size);
        if (written != size || !device.flush()) {
            const QString reason =
                written < 0 || written == size
                    ? device.errorString()
                    : QStringLiteral("Only %1 of %2 bytes were written.").arg(written).arg(size);
            throw ESettingsWriteError(CreateErrorText(path, reason));
        }
    }
    if (::fsync(temporary.Get()) != 0 || !temporary.Close())
        throw ESettingsWriteError(CreateErrorText(path, SystemReason(errno)));
    // Checked again just before the rename, which would replace a link or a
    // device put there meanwhile.
    CheckReplaceable(path, native);
    if (!temporary.RenameTo(native))
        throw ESettingsWriteError(CreateErrorText(path, SystemReason(errno)));
    SyncFolderOf(native);
}

int RemoveLeftovers(const QString& path) {
    const QFileInfo file(path);
    const QDir folder = file.dir();
    // mkostemp's six characters after the settings file's own name.
    const QRegularExpression leftover(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(file.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    int removed = 0;
    const QStringList names =
        folder.entryList({file.fileName() + QStringLiteral(".*")},
                         QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!leftover.match(name).hasMatch())
            continue;
        const QByteArray native = Native(folder.filePath(name));
        struct stat st {};
        if (::lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::unlink(native.constData()) == 0)
            ++removed;
    }
    return removed;
}

} // namespace kz::SettingsFile
