#pragma once

#include <QObject>
#include <QString>

class QProcess;

namespace kz::platform {

// Opens a file with the desktop's opener program (xdg-open), started without
// waiting for it: its outcome arrives later, on the thread that called Open,
// as Opened or as Failed with a one-line reason. Unlike QDesktopServices,
// which reports success once the opener has started, a failure of the opener
// itself (a non-zero exit status: no handler for the file type, a browser
// that could not start) is reported here.
//
// An opener still running when this object is destroyed is left running and
// its outcome is no longer reported: ending the meter must not end the
// browser that the opener started.
class TFileOpener : public QObject {
    Q_OBJECT
public:
    explicit TFileOpener(QObject* parent = nullptr);
    ~TFileOpener() override;

    // The program started with the file name as its only argument, found
    // through PATH unless it holds a slash.
    QString Program = QStringLiteral("xdg-open");

    void Open(const QString& file);

signals:
    void Opened(const QString& file);
    // reason: "xdg-open could not be started (...)", "xdg-open ended with
    // status 3", "xdg-open crashed".
    void Failed(const QString& file, const QString& reason);

private:
    void Finish(QProcess* process);
};

} // namespace kz::platform
