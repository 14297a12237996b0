// The meter's ties to its process and session: termination signals handed to
// the event loop, and the one-meter-per-display socket.
#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "SingleInstance.h"
#include "TerminationSignals.h"

using namespace kz;

namespace {

// Runs the event loop until done() or about five seconds have passed.
template <typename Done> bool SpinUntil(Done done) {
    for (int i = 0; i < 500 && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        usleep(10000);
    }
    return done();
}

// Sets an environment variable for the length of a test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name(name), had(qEnvironmentVariableIsSet(name)), old(qgetenv(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv() {
        if (had)
            qputenv(name, old);
        else
            qunsetenv(name);
    }

private:
    const char* name;
    bool had;
    QByteArray old;
};

// Gives the three signals a disposition for the length of a test.
class ScopedDisposition {
public:
    explicit ScopedDisposition(void (*handler)(int), std::vector<int> numbers)
        : numbers(std::move(numbers)) {
        for (int number : this->numbers) {
            struct sigaction action {};
            action.sa_handler = handler;
            sigemptyset(&action.sa_mask);
            saved.emplace_back();
            ::sigaction(number, &action, &saved.back());
        }
    }
    ~ScopedDisposition() {
        for (std::size_t i = 0; i < numbers.size(); ++i)
            ::sigaction(numbers[i], &saved[i], nullptr);
    }

private:
    std::vector<int> numbers;
    std::vector<struct sigaction> saved;
};

TEST(TerminationSignals, EachSignalArrivesInTheEventLoop) {
    // Whatever the test runner's shell left ignored.
    ScopedDisposition defaults(SIG_DFL, {SIGTERM, SIGHUP, SIGINT});
    TTerminationSignals watcher;
    ASSERT_TRUE(watcher.Installed());
    std::vector<int> received;
    QObject::connect(&watcher, &TTerminationSignals::Received,
                     [&](int number) { received.push_back(number); });
    for (int number : {SIGTERM, SIGHUP, SIGINT}) {
        ASSERT_EQ(::raise(number), 0); // the process lives on
        EXPECT_TRUE(received.empty() || received.back() != number)
            << "delivered inside the handler";
        EXPECT_TRUE(SpinUntil([&] { return !received.empty() && received.back() == number; }))
            << number;
    }
    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGHUP, SIGINT}));
}

TEST(TerminationSignals, SignalIgnoredAtStartStaysIgnored) {
    ScopedDisposition defaults(SIG_DFL, {SIGTERM, SIGINT});
    ScopedDisposition nohup(SIG_IGN, {SIGHUP});
    std::vector<int> received;
    {
        TTerminationSignals watcher;
        QObject::connect(&watcher, &TTerminationSignals::Received,
                         [&](int number) { received.push_back(number); });
        ASSERT_EQ(::raise(SIGHUP), 0);
        ASSERT_EQ(::raise(SIGTERM), 0);
        EXPECT_TRUE(SpinUntil([&] { return !received.empty(); }));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(received, std::vector<int>{SIGTERM});
    struct sigaction after {};
    ::sigaction(SIGHUP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN) << "the earlier disposition is put back";
}

TEST(SingleInstance, ServerPathIsInThePrivateRuntimeFolderPerDisplay) {
    QTemporaryDir runtime;
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    ScopedEnv display("DISPLAY", ":7.0");
    EXPECT_EQ(TSingleInstance::DefaultServerPath(), runtime.path() + "/korvane-zivav-:7");
    ScopedEnv other("DISPLAY", "host/unix:12");
    EXPECT_EQ(TSingleInstance::DefaultServerPath(), runtime.path() + "/korvane-zivav-host_unix:12");
}

TEST(SingleInstance, WithoutRuntimeFolderAPrivateFolderUnderTmpIsUsedOrNone) {
    QTemporaryDir tmp;
    ScopedEnv xdg("XDG_RUNTIME_DIR", QByteArray());
    ScopedEnv tmpdir("TMPDIR", tmp.path().toLocal8Bit());
    ScopedEnv display("DISPLAY", ":3");
    const QString folder = tmp.path() + QStringLiteral("/korvane-zivav-%1").arg(::geteuid());
    EXPECT_EQ(TSingleInstance::DefaultServerPath(), folder + "/korvane-zivav-:3");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Someone made it open to others first: not used.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    EXPECT_EQ(TSingleInstance::DefaultServerPath(), QString());
    // A link in its place: not followed.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QFile::link(tmp.path(), folder));
    EXPECT_EQ(TSingleInstance::DefaultServerPath(), QString());
}

TEST(SingleInstance, SecondClaimAsksTheFirstToShowItself) {
    QTemporaryDir runtime;
    const QString path = runtime.path() + QStringLiteral("/korvane-zivav-:9");
    TSingleInstance first(path);
    ASSERT_EQ(first.ClaimOrNotify(), TSingleInstance::Claim::First);
    int shows = 0;
    QObject::connect(&first, &TSingleInstance::ShowRequested, [&] { ++shows; });

    // The second meter blocks while it asks, so it runs beside this loop.
    std::atomic<int> outcome{-1};
    std::thread second([&] {
        TSingleInstance later(path);
        outcome = static_cast<int>(later.ClaimOrNotify());
    });
    EXPECT_TRUE(SpinUntil([&] { return outcome != -1; }));
    second.join();
    EXPECT_EQ(outcome, static_cast<int>(TSingleInstance::Claim::AlreadyRunning));
    EXPECT_EQ(shows, 1);
}

TEST(SingleInstance, SocketLeftByAKilledMeterIsReplaced) {
    QTemporaryDir runtime;
    const QString path = runtime.path() + QStringLiteral("/korvane-zivav-:9");
    // A bound socket whose owner is gone: the file stays, nobody listens.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::copy(native.begin(), native.end(), address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(path));

    TSingleInstance meter(path);
    EXPECT_EQ(meter.ClaimOrNotify(), TSingleInstance::Claim::First);
    QLocalSocket probe;
    probe.connectToServer(path);
    EXPECT_TRUE(probe.waitForConnected(2000)) << "the new meter does not listen";
}

} // namespace
