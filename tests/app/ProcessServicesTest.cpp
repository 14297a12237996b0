// The meter's ties to its process and session: termination signals handed to
// the event loop, and the one-meter-per-display socket.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "DisplayLoss.h"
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

// A second meter's claim at path, made on a thread of its own because it
// blocks while it asks; this thread runs the first meter's loop meanwhile.
TSingleInstance::Claim SecondClaim(const QString& path) {
    std::atomic<int> outcome{-1};
    std::thread second([&] {
        TSingleInstance later(path);
        outcome = static_cast<int>(later.ClaimOrNotify());
    });
    EXPECT_TRUE(SpinUntil([&] { return outcome != -1; }));
    second.join();
    return static_cast<TSingleInstance::Claim>(outcome.load());
}

// A process of the test's own that is killed when the test's process ends:
// a test that fails or crashes never leaves one behind holding its output
// open (which would keep ctest waiting).
pid_t ForkTied() {
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0 && (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent))
        ::_exit(1);
    return pid;
}

// The sanitizers check the object of a member call by reading it through a
// pipe of their own; with every descriptor taken that pipe cannot be made
// and they report a false error, so the tests that take them all run only
// in builds without them.
constexpr bool kSanitized =
#ifdef KZ_SANITIZED
    true;
#else
    false;
#endif

// Every descriptor this process may open, taken under a limit of 256, so
// that the next accept fails with EMFILE; Release() (or the end of the scope)
// gives them back and restores the limit.
class DescriptorsTaken {
public:
    DescriptorsTaken() {
        if (::getrlimit(RLIMIT_NOFILE, &saved) != 0)
            return;
        rlimit tight = saved;
        tight.rlim_cur = 256;
        limited = ::setrlimit(RLIMIT_NOFILE, &tight) == 0;
        for (int fd; limited && (fd = ::dup(0)) >= 0;)
            taken.push_back(fd);
    }
    ~DescriptorsTaken() { Release(); }
    DescriptorsTaken(const DescriptorsTaken&) = delete;
    DescriptorsTaken& operator=(const DescriptorsTaken&) = delete;
    bool Ok() const { return limited && !taken.empty(); }
    void Release() {
        for (int fd : taken)
            ::close(fd);
        taken.clear();
        if (limited)
            ::setrlimit(RLIMIT_NOFILE, &saved);
        limited = false;
    }

private:
    rlimit saved{};
    bool limited = false;
    std::vector<int> taken;
};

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
    // Each of the three ignored by the starter in turn (nohup ignores SIGHUP,
    // a background job of a script SIGINT): only the other two arrive.
    const std::vector<int> all{SIGTERM, SIGHUP, SIGINT};
    for (int ignored : all) {
        SCOPED_TRACE(ignored);
        std::vector<int> others;
        for (int number : all)
            if (number != ignored)
                others.push_back(number);
        ScopedDisposition defaults(SIG_DFL, others);
        ScopedDisposition nohup(SIG_IGN, {ignored});
        std::vector<int> received;
        {
            TTerminationSignals watcher;
            QObject::connect(&watcher, &TTerminationSignals::Received,
                             [&](int number) { received.push_back(number); });
            ASSERT_EQ(::raise(ignored), 0);
            for (int number : others)
                ASSERT_EQ(::raise(number), 0);
            EXPECT_TRUE(SpinUntil([&] { return received.size() >= others.size(); }));
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(received, others);
        struct sigaction after {};
        ::sigaction(ignored, nullptr, &after);
        EXPECT_EQ(after.sa_handler, SIG_IGN) << "the earlier disposition is put back";
    }
}

TEST(SingleInstance, SocketNameTellsDisplaysApartAndScreensNot) {
    QTemporaryDir runtime;
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    struct Row {
        const char* display;
        const char* wayland;
        const char* name;
    };
    const Row rows[] = {
        {":0", nullptr, ":0"},
        {":0.0", nullptr, ":0"},
        {":1.0", nullptr, ":1"},
        {":12.3", nullptr, ":12"},
        {"host.example:0.1", nullptr, "host.example:0"},
        {"host.example:4", nullptr, "host.example:4"},
        {"host/unix:12", nullptr, "host_unix:12"},
        {":0", "wayland-0", ":0"}, // XWayland: the X display names it
        {nullptr, "wayland-1", "wayland-1"},
        {nullptr, "/run/user/1000/wayland-0", "_run_user_1000_wayland-0"},
        {nullptr, nullptr, "none"},
        {"", "", "none"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.display ? row.display : "(unset)") + " / " +
                     (row.wayland ? row.wayland : "(unset)"));
        ScopedEnv display("DISPLAY", row.display ? QByteArray(row.display) : QByteArray());
        ScopedEnv wayland("WAYLAND_DISPLAY", row.wayland ? QByteArray(row.wayland) : QByteArray());
        QString notice = QStringLiteral("stale");
        EXPECT_EQ(TSingleInstance::DefaultServerPath(&notice),
                  runtime.path() + "/korvane-zivav-" + row.name);
        EXPECT_EQ(notice, QString());
    }
}

// How the runtime folder is set decides where the socket goes: each case ends
// with one meter listening and a second start finding it.
class SingleInstancePlace : public ::testing::Test {
protected:
    // Claims with a first and a second meter at DefaultServerPath(); returns
    // the first one's path, "" when there was none.
    QString ClaimTwice(QString* notice) {
        const QString path = TSingleInstance::DefaultServerPath(notice);
        if (path.isEmpty())
            return path;
        TSingleInstance first(path);
        EXPECT_EQ(first.ClaimOrNotify(), TSingleInstance::Claim::First);
        int shows = 0;
        QObject::connect(&first, &TSingleInstance::ShowRequested, [&] { ++shows; });
        EXPECT_EQ(SecondClaim(TSingleInstance::DefaultServerPath()),
                  TSingleInstance::Claim::AlreadyRunning);
        EXPECT_EQ(shows, 1);
        return path;
    }
    static void Chmod(const QString& path, mode_t mode) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
    }

    QTemporaryDir tmp;
    ScopedEnv tmpdir{"TMPDIR", tmp.path().toLocal8Bit()};
    ScopedEnv display{"DISPLAY", ":3"};
    ScopedEnv wayland{"WAYLAND_DISPLAY", QByteArray()};
    const QString fallback = tmp.path() + QStringLiteral("/korvane-zivav-%1").arg(::geteuid());
};

TEST_F(SingleInstancePlace, RuntimeFolderOrAPrivateFolderUnderTmp) {
    const QString runtime = tmp.path() + "/runtime";
    struct Row {
        const char* what;
        std::function<QByteArray()> prepare; // the value of XDG_RUNTIME_DIR
        bool inRuntime;
        bool notice;
    };
    const Row rows[] = {
        {"private runtime folder",
         [&] {
             QDir().mkpath(runtime);
             Chmod(runtime, 0700);
             return runtime.toLocal8Bit();
         },
         true, false},
        {"unset", [] { return QByteArray(); }, false, false},
        {"empty", [] { return QByteArray(""); }, false, false},
        // A relative name of the private folder itself: still refused.
        {"relative",
         [&] {
             QDir().mkpath(runtime);
             Chmod(runtime, 0700);
             return QDir::current().relativeFilePath(runtime).toLocal8Bit();
         },
         false, true},
        {"missing", [&] { return (runtime + "/gone").toLocal8Bit(); }, false, true},
        {"a file",
         [&] {
             QFile file(runtime + "/file");
             QDir().mkpath(runtime);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             return file.fileName().toLocal8Bit();
         },
         false, true},
        {"read-only folder",
         [&] {
             QDir().mkpath(runtime + "/ro");
             Chmod(runtime + "/ro", 0500);
             return (runtime + "/ro").toLocal8Bit();
         },
         false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScopedEnv xdg("XDG_RUNTIME_DIR", row.prepare());
        QString notice;
        const QString path = ClaimTwice(&notice);
        const QString folder = row.inRuntime ? runtime : fallback;
        EXPECT_EQ(path, folder + "/korvane-zivav-:3");
        EXPECT_EQ(notice.isEmpty(), !row.notice) << notice.toStdString();
        if (row.notice) {
            EXPECT_TRUE(notice.contains(path)) << notice.toStdString();
        }
        QDir(fallback).removeRecursively();
    }
    Chmod(runtime + "/ro", 0700);
}

TEST_F(SingleInstancePlace, FallbackFolderTakenOrOpenIsPassedOver) {
    ScopedEnv xdg("XDG_RUNTIME_DIR", QByteArray());
    const QByteArray native = QFile::encodeName(fallback);
    struct Row {
        const char* what;
        std::function<bool()> prepare; // false: cannot be set up here
    };
    const Row rows[] = {
        {"open to all", [&] { return QDir().mkdir(fallback) && ::chmod(native, 0777) == 0; }},
        {"open to others only",
         [&] { return QDir().mkdir(fallback) && ::chmod(native, 0707) == 0; }},
        {"open to the group", [&] { return QDir().mkdir(fallback) && ::chmod(native, 0750) == 0; }},
        {"a link to a private folder",
         [&] {
             QDir().mkpath(tmp.path() + "/elsewhere");
             return ::chmod(QFile::encodeName(tmp.path() + "/elsewhere"), 0700) == 0 &&
                    QFile::link(tmp.path() + "/elsewhere", fallback);
         }},
        {"a file",
         [&] {
             QFile file(fallback);
             return file.open(QIODevice::WriteOnly);
         }},
        // Another user made it first (only root can give a folder away).
        {"another user's",
         [&] {
             return ::geteuid() == 0 && QDir().mkdir(fallback) && ::chmod(native, 0700) == 0 &&
                    ::chown(native, 65534, 65534) == 0;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (!row.prepare()) {
            std::printf("case \"%s\" needs root; not run\n", row.what);
            continue;
        }
        QString notice;
        const QString path = ClaimTwice(&notice);
        EXPECT_EQ(path, fallback + "-1/korvane-zivav-:3");
        EXPECT_TRUE(notice.contains(path)) << notice.toStdString();
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(fallback + "-1"), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::geteuid());
        QFile::remove(fallback);
        QDir(fallback).removeRecursively();
        QDir(fallback + "-1").removeRecursively();
    }

    // Every name taken: no socket, said so, and the meter runs alone.
    for (int n = 0; n <= 9; ++n) {
        const QString taken = n == 0 ? fallback : fallback + QStringLiteral("-%1").arg(n);
        ASSERT_TRUE(QDir().mkdir(taken));
        Chmod(taken, 0777);
    }
    QString notice;
    EXPECT_EQ(TSingleInstance::DefaultServerPath(&notice), QString());
    EXPECT_TRUE(notice.contains("not noticed")) << notice.toStdString();
    EXPECT_EQ(TSingleInstance(QString()).ClaimOrNotify(), TSingleInstance::Claim::Unavailable);
}

TEST(SingleInstance, SecondClaimAsksTheFirstToShowItself) {
    QTemporaryDir runtime;
    const QString path = runtime.path() + QStringLiteral("/korvane-zivav-:9");
    TSingleInstance first(path);
    ASSERT_EQ(first.ClaimOrNotify(), TSingleInstance::Claim::First);
    int shows = 0;
    QObject::connect(&first, &TSingleInstance::ShowRequested, [&] { ++shows; });

    EXPECT_EQ(SecondClaim(path), TSingleInstance::Claim::AlreadyRunning);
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
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
        << "the new meter does not listen";
    ::close(probe);
}

// Connects to path without blocking; -1 when the server takes no more now.
int ConnectNonBlocking(const QByteArray& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::copy(path.begin(), path.end(), address.sun_path);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A local user opens hundreds of connections and holds them, idle, while the
// meter has few file descriptors to spare: the meter must keep its socket and
// a real second start must still find it.
TEST(SingleInstance, FloodOfIdleConnectionsDoesNotTakeTheSocket) {
    QTemporaryDir runtime;
    const QString path = runtime.path() + QStringLiteral("/korvane-zivav-:9");
    TSingleInstance first(path);
    ASSERT_EQ(first.ClaimOrNotify(), TSingleInstance::Claim::First);

    // Room for 40 more descriptors than are open now.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const auto open = static_cast<rlim_t>(
        QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::System).size());
    rlimit tight = saved;
    tight.rlim_cur = open + 40;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);

    // The flood comes from a process of its own (its descriptors are not the
    // meter's): 400 connections made as fast as the server takes them, then
    // held until the test ends.
    const QByteArray native = QFile::encodeName(path);
    const pid_t flood = ForkTied();
    ASSERT_GE(flood, 0);
    if (flood == 0) {
        rlimit wide{4096, 4096};
        ::setrlimit(RLIMIT_NOFILE, &wide);
        int held = 0;
        for (int tries = 0; tries < 4000 && held < 400; ++tries)
            if (ConnectNonBlocking(native) >= 0)
                ++held;
            else
                ::usleep(1000);
        ::pause();
        ::_exit(0);
    }
    // The meter's loop runs while the flood comes in.
    SpinUntil([] { return false; }); // about five seconds
    EXPECT_TRUE(first.Listening()) << "the listening socket was closed";
    EXPECT_LE(first.ClientCount(), TSingleInstance::MaxClients);

    const TSingleInstance::Claim outcome = SecondClaim(path);
    ::kill(flood, SIGKILL);
    ::waitpid(flood, nullptr, 0);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(outcome, TSingleInstance::Claim::AlreadyRunning);
    EXPECT_TRUE(first.Listening());
}

// When the meter runs out of file descriptors its accept fails: the socket
// stays, and should it be gone after all, the meter's check listens again. A
// tmp cleaner may remove the name too. Either way a later start finds it.
TEST(SingleInstance, SocketLostUnderTheMeterIsListenedAgain) {
    QTemporaryDir runtime;
    const QString path = runtime.path() + QStringLiteral("/korvane-zivav-:9");
    const QByteArray native = QFile::encodeName(path);
    TSingleInstance first(path);
    ASSERT_EQ(first.ClaimOrNotify(), TSingleInstance::Claim::First);

    // No descriptor left when a client comes: every one up to the limit is
    // taken by the test, the client's from a process of its own.
    if (kSanitized)
        GTEST_SKIP() << "every descriptor taken: the sanitizers' own checks would fail";
    DescriptorsTaken taken;
    ASSERT_TRUE(taken.Ok());
    const pid_t client = ForkTied();
    ASSERT_GE(client, 0);
    if (client == 0) {
        taken.Release(); // its own table: free for its one socket
        const int fd = ConnectNonBlocking(native);
        ::pause();
        ::_exit(fd >= 0 ? 0 : 1);
    }
    SpinUntil([&] { return !first.Listening(); }); // a while without a descriptor
    const bool closed = !first.Listening();
    taken.Release();
    ::kill(client, SIGKILL);
    ::waitpid(client, nullptr, 0);
    EXPECT_FALSE(closed) << "the listening socket was closed for want of a descriptor";
    first.KeepListening();
    EXPECT_TRUE(first.Listening());
    EXPECT_EQ(SecondClaim(path), TSingleInstance::Claim::AlreadyRunning);

    // The name removed under a listening meter.
    ASSERT_TRUE(QFile::remove(path));
    first.KeepListening();
    EXPECT_TRUE(first.Listening());
    EXPECT_EQ(SecondClaim(path), TSingleInstance::Claim::AlreadyRunning);
}

// A client that sends and sends without a newline is cut off after a few
// kilobytes, not buffered without end.
TEST(SingleInstance, ClientSendingWithoutNewlineIsCutOff) {
    QTemporaryDir runtime;
    const QString path = runtime.path() + QStringLiteral("/korvane-zivav-:9");
    TSingleInstance first(path);
    ASSERT_EQ(first.ClaimOrNotify(), TSingleInstance::Claim::First);
    int shows = 0;
    QObject::connect(&first, &TSingleInstance::ShowRequested, [&] { ++shows; });

    constexpr qint64 total = 16 * 1024 * 1024;
    std::atomic<qint64> sent{0};
    std::atomic<bool> done{false};
    const QByteArray native = QFile::encodeName(path);
    std::thread client([&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::copy(native.begin(), native.end(), address.sun_path);
        timeval timeout{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            const std::vector<char> block(64 * 1024, 's');
            while (sent < total) {
                const ssize_t n = ::send(fd, block.data(), block.size(), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += n;
            }
        }
        ::close(fd);
        done = true;
    });
    EXPECT_TRUE(SpinUntil([&] { return done.load(); }));
    client.join();
    // What the kernel holds for an unread socket (a few hundred kilobytes)
    // and the meter's few kilobytes; nothing near the whole.
    EXPECT_LT(sent, 2 * 1024 * 1024) << "the meter took " << sent << " bytes";
    EXPECT_EQ(shows, 0);
    EXPECT_TRUE(first.Listening());
}

// A blocking connection to path; -1 when nobody listens there.
int Connect(const QByteArray& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::copy(path.begin(), path.end(), address.sun_path);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the meter closed the connection: reads what it sent into got.
bool ClosedByMeter(int fd, QByteArray* got = nullptr) {
    char buffer[64];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            if (got)
                got->append(buffer, n);
            continue;
        }
        return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }
}

// What a connection sends decides what it gets back: the show request (in
// one piece or several, followed by anything) is answered once, anything
// else gets no answer; either way the connection ends. One that sends no
// whole line is kept until it has been idle ClientIdleMs.
TEST(SingleInstance, EachConnectionGetsItsAnswerAndEnds) {
    QTemporaryDir runtime;
    const QString path = runtime.path() + QStringLiteral("/korvane-zivav-:9");
    const QByteArray native = QFile::encodeName(path);
    TSingleInstance first(path);
    ASSERT_EQ(first.ClaimOrNotify(), TSingleInstance::Claim::First);
    int shows = 0;
    QObject::connect(&first, &TSingleInstance::ShowRequested, [&] { ++shows; });
    struct Row {
        const char* what;
        std::vector<QByteArray> pieces; // sent one by one, the loop running between
        bool waitsForIdle;
        const char* answer;
    };
    const Row rows[] = {
        {"show request", {"show\n"}, false, "shown\n"},
        {"show request in pieces", {"sh", "o", "w\n"}, false, "shown\n"},
        {"show request twice", {"show\nshow\n"}, false, "shown\n"},
        {"another line", {"hello\n"}, false, ""},
        {"show request after another line", {"hello\nshow\n"}, false, ""},
        {"show request after a kilobyte", {QByteArray(1024, 'x'), "show\n"}, false, ""},
        {"show without its newline", {"show"}, true, ""},
        {"nothing", {}, true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        shows = 0;
        const int fd = Connect(native);
        ASSERT_GE(fd, 0);
        for (const QByteArray& piece : row.pieces) {
            ::send(fd, piece.constData(), static_cast<std::size_t>(piece.size()), MSG_NOSIGNAL);
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        QByteArray got;
        if (row.waitsForIdle) {
            // Well within the idle time: still connected, and counted.
            for (int i = 0; i < 25; ++i) { // about half a second
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                usleep(10000);
            }
            EXPECT_FALSE(ClosedByMeter(fd, &got)) << "dropped before it was idle long";
            EXPECT_EQ(first.ClientCount(), 1);
        }
        EXPECT_TRUE(SpinUntil([&] { return ClosedByMeter(fd, &got); })) << "never closed";
        EXPECT_EQ(got, QByteArray(row.answer));
        EXPECT_EQ(shows, QByteArray(row.answer).isEmpty() ? 0 : 1);
        EXPECT_EQ(first.ClientCount(), 0);
        ::close(fd);
    }
}

// Beyond MaxClients idle connections the oldest is dropped, one for each new
// one, and a show request still gets through.
TEST(SingleInstance, OldestOfTooManyClientsIsDropped) {
    QTemporaryDir runtime;
    const QString path = runtime.path() + QStringLiteral("/korvane-zivav-:9");
    const QByteArray native = QFile::encodeName(path);
    TSingleInstance first(path);
    ASSERT_EQ(first.ClaimOrNotify(), TSingleInstance::Claim::First);
    std::vector<int> idle;
    for (int i = 0; i < TSingleInstance::MaxClients + 2; ++i) {
        idle.push_back(Connect(native));
        ASSERT_GE(idle.back(), 0);
        if (i < TSingleInstance::MaxClients)
            EXPECT_TRUE(SpinUntil([&] { return first.ClientCount() == i + 1; })) << i;
        else // the count stays: wait for the drop
            SpinUntil([&] { return ClosedByMeter(idle[i - TSingleInstance::MaxClients]); });
    }
    for (std::size_t i = 0; i < idle.size(); ++i)
        EXPECT_EQ(ClosedByMeter(idle[i]), i < 2) << "client " << i;
    int shows = 0;
    QObject::connect(&first, &TSingleInstance::ShowRequested, [&] { ++shows; });
    EXPECT_EQ(SecondClaim(path), TSingleInstance::Claim::AlreadyRunning);
    EXPECT_EQ(shows, 1);
    EXPECT_LE(first.ClientCount(), TSingleInstance::MaxClients);
    for (int fd : idle)
        ::close(fd);
}

// With no descriptor left for a client, the accept fails: the meter keeps
// its socket and its name, and the client that waited in the queue is
// answered once descriptors are free again, without the check's help.
TEST(SingleInstance, NoDescriptorLeftKeepsTheSocketAndTheClientIsAnsweredLater) {
    QTemporaryDir runtime;
    const QString path = runtime.path() + QStringLiteral("/korvane-zivav-:9");
    const QByteArray native = QFile::encodeName(path);
    TSingleInstance first(path);
    ASSERT_EQ(first.ClaimOrNotify(), TSingleInstance::Claim::First);
    int shows = 0;
    QObject::connect(&first, &TSingleInstance::ShowRequested, [&] { ++shows; });

    if (kSanitized)
        GTEST_SKIP() << "every descriptor taken: the sanitizers' own checks would fail";
    DescriptorsTaken taken;
    ASSERT_TRUE(taken.Ok());
    // The client, from a process of its own: asks to be shown and ends with
    // 0 once it has the answer.
    const pid_t client = ForkTied();
    ASSERT_GE(client, 0);
    if (client == 0) {
        taken.Release();
        const int fd = Connect(native);
        timeval timeout{20, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        char answer[16] = {};
        const bool asked = fd >= 0 && ::send(fd, "show\n", 5, MSG_NOSIGNAL) == 5;
        const ssize_t n = asked ? ::recv(fd, answer, sizeof answer - 1, MSG_WAITALL) : -1;
        ::_exit(n == 6 && std::string(answer) == "shown\n" ? 0 : 1);
    }
    // A second of the meter's loop without a descriptor to spare.
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        usleep(10000);
    }
    const bool listened = first.Listening();
    const bool named = QFileInfo::exists(path);
    const int shownEarly = shows;
    taken.Release();
    EXPECT_TRUE(listened) << "the listening socket was closed";
    EXPECT_TRUE(named) << "the socket's name was removed";
    EXPECT_EQ(shownEarly, 0);
    EXPECT_TRUE(SpinUntil([&] { return shows == 1; })) << "the waiting client was not served";
    int status = -1;
    ::waitpid(client, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the client had no answer";
}

// The socket's file is open to its user alone, and goes when the meter
// ends, unless another meter's socket has taken its name meanwhile.
TEST(SingleInstance, SocketIsTheUsersAloneAndGoesWithTheMeter) {
    QTemporaryDir runtime;
    const QString path = runtime.path() + QStringLiteral("/korvane-zivav-:9");
    const QByteArray native = QFile::encodeName(path);
    {
        TSingleInstance first(path);
        const mode_t saved = ::umask(0); // the widest a user may have set
        const TSingleInstance::Claim claim = first.ClaimOrNotify();
        ::umask(saved);
        ASSERT_EQ(claim, TSingleInstance::Claim::First);
        struct stat st {};
        ASSERT_EQ(::lstat(native.constData(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << st.st_mode;
        EXPECT_EQ(st.st_uid, ::geteuid());
    }
    EXPECT_FALSE(QFileInfo::exists(path)) << "left behind by a meter that ended";

    auto first = std::make_unique<TSingleInstance>(path);
    ASSERT_EQ(first->ClaimOrNotify(), TSingleInstance::Claim::First);
    ASSERT_TRUE(QFile::remove(path));
    TSingleInstance second(path);
    ASSERT_EQ(second.ClaimOrNotify(), TSingleInstance::Claim::First);
    first.reset();
    const int fd = Connect(native);
    EXPECT_GE(fd, 0) << "the first meter took the second one's socket with it";
    ::close(fd);
}

// Qt's xcb platform says this and calls exit(1) when the X server goes away;
// the saying is the last moment the meter's objects are intact.
TEST(DisplayLoss, LastWordsRunOnceOnQtsBrokenConnectionMessage) {
    const std::pair<const char*, bool> messages[] = {
        {"The X11 connection broke (error 1). Did the X11 server die?", true},
        {"The X11 connection broke: I/O error (code 1)", true},
        {"This plugin does not support raise()", false},
        {"the X11 connection broke", false},
        {"", false},
    };
    for (const auto& [message, loss] : messages)
        EXPECT_EQ(IsDisplayLossMessage(message), loss) << message;

    static int passedOn = 0;
    const QtMessageHandler outer = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString&) { ++passedOn; });
    int spoken = 0;
    RunOnDisplayLoss([&] { ++spoken; });
    qWarning("This plugin does not support raise()");
    EXPECT_EQ(spoken, 0);
    qWarning("The X11 connection broke (error %d). Did the X11 server die?", 1);
    EXPECT_EQ(spoken, 1);
    qWarning("The X11 connection broke (error %d). Did the X11 server die?", 1);
    EXPECT_EQ(spoken, 1) << "once";
    EXPECT_EQ(passedOn, 3) << "every message still reaches the handler before";
    RunOnDisplayLoss(nullptr);
    qInstallMessageHandler(outer);
}

} // namespace
