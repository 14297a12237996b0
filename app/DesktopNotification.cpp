#include "DesktopNotification.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

namespace kz {

namespace {

std::atomic<int> pendingCalls{0};

// Shared by the caller and the thread, so that a caller that gave up can
// leave while the thread still writes its result.
struct TCallState {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool shown = false;
};

bool CallNotify(const QString& summary, const QString& body, int timeoutMs) {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call.setAutoStartService(false);
    call << QStringLiteral("Korvane Zivav") << 0u << QStringLiteral("korvane-zivav") << summary
         << body << QStringList() << QVariantMap() << -1;
    return bus.call(call, QDBus::Block, timeoutMs).type() == QDBusMessage::ReplyMessage;
}

} // namespace

TNotifyResult NotifyDesktop(const QString& summary, const QString& body, int timeoutMs) {
    auto state = std::make_shared<TCallState>();
    ++pendingCalls;
    try {
        std::thread([state, summary, body, timeoutMs] {
            const bool shown = CallNotify(summary, body, timeoutMs);
            // Done with the bus: the process may end normally from here on.
            --pendingCalls;
            {
                std::lock_guard lock(state->mutex);
                state->finished = true;
                state->shown = shown;
            }
            state->done.notify_all();
        }).detach();
    } catch (...) {
        --pendingCalls;
        return TNotifyResult::NotShown;
    }
    std::unique_lock lock(state->mutex);
    if (!state->done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return state->finished; }))
        return TNotifyResult::GivenUp;
    return state->shown ? TNotifyResult::Shown : TNotifyResult::NotShown;
}

void TNotifyReplies::Close() {
    std::lock_guard lock(mutex);
    receiver = nullptr;
}

void TNotifyReplies::Post(std::function<void()> what) {
    // Under the lock: the receiver cannot be destroyed between the check
    // and the post, and events posted to it go with it.
    std::lock_guard lock(mutex);
    if (receiver)
        QMetaObject::invokeMethod(receiver, std::move(what), Qt::QueuedConnection);
}

void TNotifyReplies::After(int ms, std::function<void()> what) {
    QTimer::singleShot(ms, receiver, std::move(what));
}

void NotifyDesktopLater(const QString& summary, const QString& body, int timeoutMs,
                        const std::shared_ptr<TNotifyReplies>& replies,
                        std::function<void(bool shown)> done) {
    // Both the reply and the time running out arrive on the receiver's
    // thread; whichever comes first calls done.
    auto called = std::make_shared<bool>(false);
    auto finish = [called, done = std::move(done)](bool shown) {
        if (!*called) {
            *called = true;
            done(shown);
        }
    };
    replies->After(timeoutMs, [finish] { finish(false); });
    ++pendingCalls;
    try {
        std::thread([replies, finish, summary, body, timeoutMs] {
            const bool shown = CallNotify(summary, body, timeoutMs);
            --pendingCalls;
            replies->Post([finish, shown] { finish(shown); });
        }).detach();
    } catch (...) {
        --pendingCalls;
        finish(false);
    }
}

bool DesktopNotificationPending() {
    return pendingCalls > 0;
}

} // namespace kz
