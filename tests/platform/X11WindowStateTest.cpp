// Keeping the meter off the taskbar, against a bare X server where the test
// itself plays the window manager: a second connection holds substructure
// redirection on the root, so requests meant for the manager arrive here,
// and it writes WM_STATE and _NET_WM_STATE as a manager would. Run under
// `scripts/xsession.sh -x` with QT_QPA_PLATFORM=xcb.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <QGuiApplication>
#include <QWidget>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "X11WindowState.h"

namespace kz {
namespace {

using Atoms = std::vector<xcb_atom_t>;

xcb_connection_t* QtConnection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

void Sync(xcb_connection_t* c) {
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The window manager's side of the conversation.
class FakeManager {
public:
    FakeManager() : c(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(c))
            return;
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const std::uint32_t mask =
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        // Fails when another manager holds the root already.
        xcb_generic_error_t* error = xcb_request_check(
            c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask));
        ok = error == nullptr;
        std::free(error);
        state = Intern("_NET_WM_STATE");
        hidden = Intern("_NET_WM_STATE_HIDDEN");
        above = Intern("_NET_WM_STATE_ABOVE");
        skipTaskbar = Intern("_NET_WM_STATE_SKIP_TASKBAR");
        skipPager = Intern("_NET_WM_STATE_SKIP_PAGER");
        wmState = Intern("WM_STATE");
    }
    ~FakeManager() { xcb_disconnect(c); }
    FakeManager(const FakeManager&) = delete;
    FakeManager& operator=(const FakeManager&) = delete;

    bool Ok() const { return ok; }

    xcb_atom_t Intern(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }

    void SetWmState(xcb_window_t w, std::uint32_t value) {
        const std::uint32_t data[] = {value, XCB_WINDOW_NONE};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, wmState, wmState, 32, 2, data);
        Sync(c);
    }
    void SetNetState(xcb_window_t w, const Atoms& atoms) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(atoms.size()), atoms.data());
        Sync(c);
    }
    void Map(xcb_window_t w) { // as the manager: not redirected
        xcb_map_window(c, w);
        Sync(c);
    }
    Atoms NetState(xcb_window_t w) {
        Atoms atoms;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, state, XCB_ATOM_ATOM, 0, 64), nullptr);
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            atoms.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return atoms;
    }

    // The _NET_WM_STATE request for the window that reached the manager, if
    // any. The caller has synced the client's connection, so whatever it sent
    // is queued here before the reply to this connection's own sync.
    std::optional<xcb_client_message_event_t> StateRequest(xcb_window_t w) {
        Sync(c);
        std::optional<xcb_client_message_event_t> found;
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->window == w && message->type == state)
                    found = *message;
            }
            std::free(event);
        }
        return found;
    }

    xcb_connection_t* c;
    xcb_window_t root = XCB_WINDOW_NONE;
    bool ok = false;
    xcb_atom_t state, hidden, above, skipTaskbar, skipPager, wmState;
};

class X11WindowStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the xcb platform and an X server without a window manager";
        ASSERT_TRUE(manager.Ok()) << "another window manager holds the root window";
        window.setWindowFlags(Qt::Tool);
        id = static_cast<xcb_window_t>(window.winId()); // created, never mapped by Qt
        manager.StateRequest(id);                       // drop what creating it sent
    }
    // Asks for the state the way the meter does, then lets the X server
    // catch up with what the client sent.
    bool AskToSkip() {
        const bool done = platform::SetSkipTaskbarAndPager(window.windowHandle());
        Sync(QtConnection());
        return done;
    }

    FakeManager manager;
    QWidget window;
    xcb_window_t id = XCB_WINDOW_NONE;
};

TEST_F(X11WindowStateTest, AWithdrawnWindowGetsThePropertyWrittenKeepingWhatWasThere) {
    // Never shown (no WM_STATE), hidden again (the manager's Withdrawn), and
    // just hidden, before the manager has let go of it (still Normal).
    const std::optional<std::uint32_t> wmStates[] = {std::nullopt, 0u, 1u};
    for (const auto& wmState : wmStates) {
        if (wmState)
            manager.SetWmState(id, *wmState);
        manager.SetNetState(id, {manager.above});
        ASSERT_TRUE(AskToSkip());
        EXPECT_EQ(manager.NetState(id),
                  (Atoms{manager.above, manager.skipTaskbar, manager.skipPager}));
        EXPECT_FALSE(manager.StateRequest(id).has_value());
        EXPECT_TRUE(platform::HasSkipTaskbarAndPager(window.windowHandle()));
    }
}

TEST_F(X11WindowStateTest, AManagedWindowAsksTheManagerAndLeavesItsPropertyAlone) {
    struct Case {
        const char* what;
        std::uint32_t wmState;
        bool mapped;
    };
    // A minimised window is unmapped, yet its state is the manager's: a write
    // racing the manager's own on restore once left "hidden" on a shown meter.
    for (const Case& c : {Case{"minimised", 3, false}, Case{"shown", 1, true}}) {
        SCOPED_TRACE(c.what);
        manager.SetWmState(id, c.wmState);
        if (c.mapped)
            manager.Map(id);
        manager.SetNetState(id, {manager.hidden});
        ASSERT_TRUE(AskToSkip());
        EXPECT_EQ(manager.NetState(id), Atoms{manager.hidden});
        const auto request = manager.StateRequest(id);
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->data.data32[0], 1u); // add
        EXPECT_EQ(request->data.data32[1], manager.skipTaskbar);
        EXPECT_EQ(request->data.data32[2], manager.skipPager);
    }
}

} // namespace
} // namespace kz
