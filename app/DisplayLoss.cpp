/*
 * Runs the stored hook the first time a Qt message starts with the broken-connection prefix,
 * through a handler installed once per process that then hands every message on to the handler it
 * replaced.
 */
#include "DisplayLoss.h"

#include <cstring>

#include <QString>
#include <QtGlobal>

namespace kz {

namespace {

std::function<void()> lastWordsHook;
QtMessageHandler previousHandler = nullptr;
bool installed = false;
bool spoken = false;

void Watch(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!spoken && lastWordsHook && IsDisplayLossMessage(message.toLocal8Bit().constData())) {
        spoken = true; // a failure inside must not come back here
        lastWordsHook();
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

bool IsDisplayLossMessage(const char* message) {
    static constexpr char prefix[] = "The X11 connection broke";
    // sizeof counts the terminating zero; one less compares only the prefix's own characters.
    return message && std::strncmp(message, prefix, sizeof prefix - 1) == 0;
}

void RunOnDisplayLoss(std::function<void()> lastWords) {
    lastWordsHook = std::move(lastWords);
    if (!installed) {
        installed = true;
        previousHandler = qInstallMessageHandler(Watch);
    }
}

} // namespace kz
