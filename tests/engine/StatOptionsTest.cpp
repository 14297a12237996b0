// The command line of korvane-zivav-stat.

#include <gtest/gtest.h>

#include "StatOptions.h"

namespace kz::tool {
namespace {

// With no arguments the expected defaults are index -1, the same as "--interface=all", 5 ticks and
// bytes off. The rejected rows are a missing value, a name, a negative number, 2147483648 (one
// past the int32 maximum), zero or non-numeric ticks, a value on a flag, an unknown option and a
// stray positional argument.
TEST(StatOptions, GoodAndBadCommandLines) {
    const struct {
        QStringList arguments;
        bool ok;
        std::int32_t index;
        int ticks;
        bool bytes;
    } cases[] = {
        {{}, true, -1, 5, false},
        {{"-i", "3", "-n", "10"}, true, 3, 10, false},
        {{"--interface=all", "--ticks=2", "--bytes"}, true, -1, 2, true},
        {{"--interface", "0"}, true, 0, 5, false},
        {{"-i"}, false, 0, 0, false},
        {{"-i", "eth0"}, false, 0, 0, false},
        {{"-i", "-1"}, false, 0, 0, false},
        {{"-i", "2147483648"}, false, 0, 0, false},
        {{"-n", "0"}, false, 0, 0, false},
        {{"-n", "x"}, false, 0, 0, false},
        {{"--bytes=1"}, false, 0, 0, false},
        {{"--frobnicate"}, false, 0, 0, false},
        {{"3"}, false, 0, 0, false},
    };
    for (const auto& c : cases) {
        QString error;
        const auto options = ParseStatOptions(c.arguments, error);
        ASSERT_EQ(options.has_value(), c.ok) << c.arguments.join(' ').toStdString();
        // A rejected line must still explain itself in a non-empty message of a single line.
        if (!c.ok) {
            EXPECT_FALSE(error.isEmpty());
            EXPECT_FALSE(error.contains(QLatin1Char('\n')));
            continue;
        }
        EXPECT_EQ(options->interfaceIndex, c.index);
        EXPECT_EQ(options->ticks, c.ticks);
        EXPECT_EQ(options->bytes, c.bytes);
    }
    QString error;
    // The result is dereferenced, so "--help" must parse to options with help set and not to an
    // error.
    EXPECT_TRUE(ParseStatOptions({"--help"}, error)->help);
}

} // namespace
} // namespace kz::tool
