/*
 * Keeps one process-wide exception handler behind a mutex and sends each report to it, or to
 * standard error when none is installed or the handler throws.
 */
#include "ApplicationErrors.h"

#include <cstdio>
#include <mutex>

namespace kz {

namespace {

std::mutex handlerMutex;
ExceptionHandler installedHandler;

void Deliver(const std::string& message) noexcept {
    ExceptionHandler handler;
    {
        std::lock_guard lock(handlerMutex);
        // The handler is copied under the lock and called outside it, so a handler that calls
        // SetApplicationExceptionHandler does not block on the same mutex.
        handler = installedHandler;
    }
    try {
        if (handler) {
            handler(message);
            return;
        }
    } catch (...) {
        // A reporter that fails falls back to standard error below.
    }
    std::fprintf(stderr, "Korvane Zivav: %s\n", message.c_str());
}

} // namespace

ExceptionHandler SetApplicationExceptionHandler(ExceptionHandler handler) {
    std::lock_guard lock(handlerMutex);
    std::swap(installedHandler, handler);
    return handler;
}

void ReportException(const std::exception& e) noexcept {
    Deliver(e.what());
}

void ReportCurrentException() noexcept {
    try {
        // Rethrows the exception being handled, so this must be called from inside a catch block.
        throw;
    } catch (const std::exception& e) {
        ReportException(e);
    } catch (...) {
        Deliver("Unknown error");
    }
}

} // namespace kz
