/*
 * Shows errors as a modal error box, a warning box that does not wait, a desktop notification or a
 * line on standard error, choosing by whether the platform can show boxes. The boxOpen flag,
 * shared by ShowErrorBox and ReportShutdownProblem, keeps a second modal box from opening while
 * one waits; InstallErrorBoxReporting routes the application's exception handler to ShowErrorBox
 * on the GUI thread.
 */
#include "ErrorBoxes.h"

#include <cstdio>

#include <QGuiApplication>
#include <QMessageBox>
#include <QThread>

#include "ApplicationErrors.h"
#include "DesktopNotification.h"
#include "KorvaneErrors.h"

namespace kz {

namespace {

const QString applicationTitle = QStringLiteral("Korvane Zivav");
bool boxOpen = false;

void PrintToStderr(const QString& caption, const QString& text) {
    std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(),
                 text.toLocal8Bit().constData());
}

} // namespace

QString RunningErrorText(const std::string& message) {
    QString text = QString::fromStdString(message);
    // "Disk full" ends in 'l', above '.', and gains a full stop; a message ending in '.', ')' or
    // '!' (at or below '.') stays as it is, and an empty one stays empty.
    if (!text.isEmpty() && text.back().unicode() > u'.')
        text += QLatin1Char('.');
    return text;
}

QString StartupErrorText(const std::exception& e, const QString& module, const void* address) {
    return QString::asprintf("Exception %s in module %s at %p.", ExceptionKindName(e),
                             module.toLocal8Bit().constData(), address) +
           QLatin1Char('\n') + QString::fromStdString(e.what());
}

bool CanShowMessageBoxes() {
    if (!qGuiApp)
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void ShowErrorBox(const QString& caption, const QString& text, QWidget* parent) noexcept {
    try {
        if (!CanShowMessageBoxes() || boxOpen) {
            PrintToStderr(caption, text);
            return;
        }
        // Set before exec, which runs a nested event loop: a report that arrives during it sees
        // the flag and goes to standard error.
        boxOpen = true;
        QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
        box.exec();
        boxOpen = false;
    } catch (...) {
        // Cleared here as well, so that a throw from inside exec does not send every later error
        // to standard error only.
        boxOpen = false;
        PrintToStderr(caption, text);
    }
}

void ShowWarningNotice(const QString& text, QWidget* parent) noexcept {
    try {
        PrintToStderr(applicationTitle, text);
        if (!CanShowMessageBoxes())
            return;
        // Made on the heap and shown without exec: WA_DeleteOnClose frees it when the user closes
        // it, so the caller goes on at once.
        auto* box = new QMessageBox(QMessageBox::Warning, applicationTitle, text, QMessageBox::Ok,
                                    parent, Qt::Dialog);
        box->setObjectName(QStringLiteral("noticeBox"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
    } catch (...) {
        PrintToStderr(applicationTitle, text);
    }
}

void ReportShutdownProblem(const QString& text, QWidget* boxParent) noexcept {
    try {
        PrintToStderr(applicationTitle, text);
        // Waits at most ShutdownNotifyTimeoutMs; its result is not used.
        NotifyDesktop(applicationTitle, text, ShutdownNotifyTimeoutMs);
        if (boxParent && CanShowMessageBoxes() && !boxOpen) {
            boxOpen = true;
            QMessageBox box(QMessageBox::Critical, applicationTitle, text, QMessageBox::Ok,
                            boxParent);
            box.setObjectName(QStringLiteral("shutdownErrorBox"));
            box.exec();
            boxOpen = false;
        }
    } catch (...) {
        boxOpen = false;
    }
}

void InstallErrorBoxReporting() {
    SetApplicationExceptionHandler([](const std::string& message) {
        const QString text = RunningErrorText(message);
        // Boxes belong to the user-interface thread; a report from any other
        // thread is handed over and shown there.
        if (qGuiApp && QThread::currentThread() != qGuiApp->thread()) {
            QMetaObject::invokeMethod(
                qGuiApp, [text] { ShowErrorBox(applicationTitle, text); }, Qt::QueuedConnection);
            return;
        }
        ShowErrorBox(applicationTitle, text);
    });
}

} // namespace kz
