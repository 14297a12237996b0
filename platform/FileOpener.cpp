#include "FileOpener.h"

#include <QFileInfo>
#include <QProcess>

namespace kz::platform {

TFileOpener::TFileOpener(QObject* parent) : QObject(parent) {}

TFileOpener::~TFileOpener() {
    // QProcess kills its process when it is destroyed; a running opener is
    // let go instead (its object is dropped without being destroyed).
    for (QProcess* process : findChildren<QProcess*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->disconnect();
        process->setParent(nullptr);
    }
}

void TFileOpener::Open(const QString& file) {
    auto* process = new QProcess(this);
    const QString name = QFileInfo(Program).fileName();
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    connect(process, &QProcess::errorOccurred, this,
            [this, process, file, name](QProcess::ProcessError error) {
                // A crash is also reported through finished; only a start
                // that failed ends here.
                if (error != QProcess::FailedToStart)
                    return;
                const QString why = process->errorString();
                Finish(process);
                emit Failed(file, QStringLiteral("%1 could not be started (%2)").arg(name, why));
            });
    connect(process, &QProcess::finished, this,
            [this, process, file, name](int exitCode, QProcess::ExitStatus status) {
                Finish(process);
                if (status != QProcess::NormalExit)
                    emit Failed(file, QStringLiteral("%1 crashed").arg(name));
                else if (exitCode != 0)
                    emit Failed(file,
                                QStringLiteral("%1 ended with status %2").arg(name).arg(exitCode));
                else
                    emit Opened(file);
            });
    process->start(Program, {file});
}

void TFileOpener::Finish(QProcess* process) {
    process->disconnect(this);
    process->deleteLater();
}

} // namespace kz::platform
