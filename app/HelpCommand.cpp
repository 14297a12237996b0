#include "HelpCommand.h"

#include <stdexcept>

#include <QFileInfo>

#include "AboutLinks.h"
#include "ApplicationErrors.h"
#include "FileOpener.h"
#include "ProgramPath.h"
#include "ShellOpen.h"

namespace kz {

namespace {

const QString compiledHelp = QStringLiteral("help.chm");

// Reported like an error that escaped a command: an error box captioned with
// the program's title.
void Report(const QString& text) {
    ReportException(std::runtime_error(text.toStdString()));
}

} // namespace

THelpCommand::THelpCommand(QObject* parent) : QObject(parent) {
    ShellOpen = &platform::ShellOpen;
    ProgramFile = &platform::ProgramFilePath;
    opener = new platform::TFileOpener(this);
    connect(opener, &platform::TFileOpener::Failed, this, &THelpCommand::ReportFailure);
}

QString THelpCommand::GuidePath(const QString& programFile) {
    return InstalledGuidePath(programFile); // where the About box's guide link leads too
}

void THelpCommand::Execute() {
    // Resolved against the current directory, as the shell would.
    if (QFileInfo(compiledHelp).isFile()) {
        ShellOpen(compiledHelp);
        return;
    }
    const QString program = ProgramFile();
    if (program.isEmpty()) {
        Report(QStringLiteral("The user guide cannot be found: the program's own folder is "
                              "unknown"));
        return;
    }
    const QString guide = GuidePath(program);
    if (!QFileInfo(guide).isFile()) {
        Report(QStringLiteral("The user guide is not installed: %1 does not exist").arg(guide));
        return;
    }
    opener->Open(guide);
}

void THelpCommand::ReportFailure(const QString& file, const QString& reason) {
    Report(QStringLiteral("The user guide could not be opened: %1.\nIt is %2; open it in a web "
                          "browser")
               .arg(reason, file));
}

} // namespace kz
