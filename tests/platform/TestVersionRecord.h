#pragma once

#include <span>

#include "VersionRecordWriter.h"

namespace kz::test {

// The version record the platform test binary carries in its own version
// section (file version 2.5.7.11).
extern const platform::VersionRecordContent kTestRecordContent;

// The same strings, for tests that build variations of the record.
std::span<const platform::VersionString> TestRecordStrings();

} // namespace kz::test
