#pragma once

#include <functional>

#include <QObject>
#include <QString>

namespace kz {

namespace platform {
class TFileOpener;
}

// Help (F1 and the menu). A "help.chm" in the current directory is handed
// to the desktop as it always was; otherwise the user guide installed
// beside the program (<program folder>/../share/korvane-zivav/help/) is
// opened in the desktop's browser. When there is no guide, or the opener
// fails, an error box says where the guide is (or that it is missing), so
// that Help never silently does nothing.
class THelpCommand : public QObject {
    Q_OBJECT
public:
    explicit THelpCommand(QObject* parent = nullptr);

    void Execute();

    // The guide's page for the program file at programFile.
    static QString GuidePath(const QString& programFile);

    // The services Help uses; tests replace them.
    std::function<void(const QString& target)> ShellOpen;
    std::function<QString()> ProgramFile;
    platform::TFileOpener* Opener() const { return opener; }

private:
    void ReportFailure(const QString& file, const QString& reason);

    platform::TFileOpener* opener = nullptr;
};

} // namespace kz
