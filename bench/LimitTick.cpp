// What data limits add to the meter's tick: the history's additions of one
// tick (the sum and two interfaces) with the limit watch's Update, once
// with no limits and once with three (the sum by the month, an interface
// by the week, the sum's upload by the day), over two simulated days of
// one-second ticks, in turns. Prints nanoseconds per tick for each and
// their ratio (goal: at most 1.05); not a ctest entry.
//
//   build/bench/kz_limit_tick [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QCoreApplication>

#include "LimitWatch.h"
#include "TrafficHistory.h"

namespace {

constexpr int TicksPerRound = 2 * 24 * 3600;

QList<kz::TDataLimit> ThreeLimits() {
    kz::TDataLimit month;
    month.Name = "Month";
    month.LimitBytes = 50'000'000'000ULL;
    kz::TDataLimit week = month;
    week.Name = "Week";
    week.Interface = "eth0";
    week.Period = kz::TLimitPeriod::Week;
    kz::TDataLimit day = month;
    day.Name = "Upload";
    day.Direction = kz::TLimitDirection::Up;
    day.Period = kz::TLimitPeriod::Day;
    return {month, week, day};
}

// One round of ticks; the nanoseconds per tick.
double Round(bool limits) {
    std::int64_t now = 1'796'000'000; // December 2026
    kz::TTrafficHistory history{QString()};
    history.Clock = [&] { return now; };
    kz::TLimitWatch watch;
    watch.Clock = [&] { return now; };
    watch.Zone = QTimeZone(QByteArray("Europe/Berlin"));
    watch.Notifier = [](const QString&, const QString&, std::function<void(bool)> done) {
        done(true);
    };
    history.OnAdded = [&](const QString& name, std::uint64_t down, std::uint64_t up) {
        watch.Add(name, down, up);
    };
    watch.SetLimits(limits ? ThreeLimits() : QList<kz::TDataLimit>{});
    const QString all = QStringLiteral("all");
    const QString eth0 = QStringLiteral("eth0");
    const QString wlan0 = QStringLiteral("wlan0");
    const auto start = std::chrono::steady_clock::now();
    for (int tick = 0; tick < TicksPerRound; ++tick) {
        now += 1;
        history.Add(all, 1500, 300);
        history.Add(eth0, 1000, 200);
        history.Add(wlan0, 500, 100);
        watch.Update();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (limits && watch.Statuses().size() != 3)
        std::abort();
    return std::chrono::duration<double, std::nano>(elapsed).count() / TicksPerRound;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::vector<double> none, three;
    for (int i = 0; i < rounds; ++i) {
        none.push_back(Round(false));
        three.push_back(Round(true));
    }
    const double a = Median(none), b = Median(three);
    std::printf("tick with no limits: %.0f ns; with three limits: %.0f ns (medians of %d rounds "
                "of %d ticks)\nthree limits / none: %.3f (goal <= 1.05)\n",
                a, b, rounds, TicksPerRound, b / a);
    return 0;
}
