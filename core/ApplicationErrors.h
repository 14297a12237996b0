#pragma once

#include <exception>
#include <functional>
#include <string>

namespace kz {

// The application's error reporting: where an exception that escaped an event
// handler goes. The application shell installs a handler that shows a message
// box; until then (and in tests) the message is written to standard error.
using ExceptionHandler = std::function<void(const std::string& message)>;

// Installs a handler (an empty one restores the default); returns the old one.
ExceptionHandler SetApplicationExceptionHandler(ExceptionHandler handler);

// Hands the message of the exception currently being handled, or of e, to the
// installed handler. Never throws.
void ReportException(const std::exception& e) noexcept;
void ReportCurrentException() noexcept;

} // namespace kz
