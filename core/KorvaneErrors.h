#pragma once

#include <stdexcept>
#include <string>

namespace kz {

// Failures travel as exceptions. Every error the program raises itself carries
// a kind name, which the start-up error box shows beside the message.
class EKorvaneError : public std::runtime_error {
public:
    explicit EKorvaneError(const std::string& message) : std::runtime_error(message) {}
    virtual const char* KindName() const noexcept { return "EKorvaneError"; }
};

// A file that exists could not be opened.
class EFOpenError : public EKorvaneError {
public:
    using EKorvaneError::EKorvaneError;
    const char* KindName() const noexcept override { return "EFOpenError"; }
};

// A file could not be created or written in full.
class EFCreateError : public EKorvaneError {
public:
    using EKorvaneError::EKorvaneError;
    const char* KindName() const noexcept override { return "EFCreateError"; }
};

// The system refused a timer or a similar resource.
class EOutOfResources : public EKorvaneError {
public:
    using EKorvaneError::EKorvaneError;
    const char* KindName() const noexcept override { return "EOutOfResources"; }
};

// Kind name of any exception, for messages that show it.
const char* ExceptionKindName(const std::exception& e) noexcept;

} // namespace kz
