#include "X11WindowState.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

namespace kz::platform {

namespace {

xcb_connection_t* Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The atoms the meter's window asks for: the three of the window-state
// protocol, the Motif hints and the window manager's WM_STATE. Interned once
// per X connection, the requests sent together, since the window asks for
// them on every show.
struct WindowAtoms {
    xcb_atom_t state = XCB_ATOM_NONE;
    xcb_atom_t skipTaskbar = XCB_ATOM_NONE;
    xcb_atom_t skipPager = XCB_ATOM_NONE;
    xcb_atom_t motifHints = XCB_ATOM_NONE;
    xcb_atom_t wmState = XCB_ATOM_NONE;
    bool Valid() const {
        return state != XCB_ATOM_NONE && skipTaskbar != XCB_ATOM_NONE &&
               skipPager != XCB_ATOM_NONE && motifHints != XCB_ATOM_NONE &&
               wmState != XCB_ATOM_NONE;
    }
};

const WindowAtoms& AtomsOf(xcb_connection_t* c) {
    static xcb_connection_t* internedFor = nullptr;
    static WindowAtoms atoms;
    if (internedFor == c && atoms.Valid())
        return atoms;
    const char* names[] = {"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR",
                           "_NET_WM_STATE_SKIP_PAGER", "_MOTIF_WM_HINTS", "WM_STATE"};
    xcb_atom_t* targets[] = {&atoms.state, &atoms.skipTaskbar, &atoms.skipPager, &atoms.motifHints,
                             &atoms.wmState};
    constexpr int count = 5;
    xcb_intern_atom_cookie_t cookies[count];
    for (int i = 0; i < count; ++i)
        cookies[i] =
            xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
    for (int i = 0; i < count; ++i) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookies[i], nullptr);
        *targets[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
    }
    internedFor = c;
    return atoms;
}

// The 32-bit items of a window property of the given type, at most
// maxItems; none when the property is missing or of another type.
std::vector<std::uint32_t> Property32(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property,
                                      xcb_atom_t type, std::uint32_t maxItems) {
    std::vector<std::uint32_t> items;
    const auto cookie = xcb_get_property(c, 0, w, property, type, 0, maxItems);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    if (reply && reply->format == 32 && reply->type == type) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        items.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return items;
}

std::vector<xcb_atom_t> StateAtoms(xcb_connection_t* c, xcb_window_t w, xcb_atom_t state) {
    return Property32(c, w, state, XCB_ATOM_ATOM, 1024);
}

bool Mapped(xcb_connection_t* c, xcb_window_t w) {
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool mapped = reply && reply->map_state != XCB_MAP_STATE_UNMAPPED;
    std::free(reply);
    return mapped;
}

// Whether the window manager holds the window minimised: its WM_STATE (which
// only the manager writes) says iconic. Such a window is unmapped but still
// managed.
bool Iconic(xcb_connection_t* c, xcb_window_t w, xcb_atom_t wmState) {
    constexpr std::uint32_t IconicState = 3;
    const std::vector<std::uint32_t> items = Property32(c, w, wmState, wmState, 2);
    return !items.empty() && items[0] == IconicState;
}

xcb_window_t RootOf(xcb_connection_t* c, xcb_window_t w) {
    xcb_query_tree_reply_t* reply = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    const xcb_window_t root = reply ? reply->root : xcb_window_t{XCB_WINDOW_NONE};
    std::free(reply);
    return root;
}

struct Target {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = XCB_WINDOW_NONE;
};

Target Find(QWindow* window) {
    if (!window || !window->handle() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    return {Connection(), static_cast<xcb_window_t>(window->winId())};
}

// The Motif window-manager hints, as window managers read them.
namespace mwm {
constexpr std::uint32_t HintsFunctions = 1u << 0;
constexpr std::uint32_t HintsDecorations = 1u << 1;
constexpr std::uint32_t FuncResize = 1u << 1;
constexpr std::uint32_t FuncMove = 1u << 2;
constexpr std::uint32_t DecorBorder = 1u << 1;
constexpr std::uint32_t DecorResizeHandle = 1u << 2;
constexpr std::uint32_t DecorTitle = 1u << 3;
constexpr std::size_t Fields = 5;
} // namespace mwm

std::vector<std::uint32_t> ReadMotifHints(xcb_connection_t* c, xcb_window_t w, xcb_atom_t atom) {
    return Property32(c, w, atom, atom, mwm::Fields);
}

} // namespace

bool SetFrameWithoutButtons(QWindow* window, bool caption) {
    const Target t = Find(window);
    if (!t.connection)
        return false;
    const WindowAtoms& atoms = AtomsOf(t.connection);
    if (!atoms.Valid())
        return false;
    const xcb_atom_t atom = atoms.motifHints;
    std::vector<std::uint32_t> hints = ReadMotifHints(t.connection, t.window, atom);
    hints.resize(mwm::Fields, 0);
    hints[0] |= mwm::HintsFunctions | mwm::HintsDecorations;
    hints[1] = caption ? mwm::FuncMove | mwm::FuncResize : mwm::FuncMove;
    hints[2] = caption ? mwm::DecorBorder | mwm::DecorResizeHandle | mwm::DecorTitle : 0;
    xcb_change_property(t.connection, XCB_PROP_MODE_REPLACE, t.window, atom, atom, 32,
                        static_cast<std::uint32_t>(hints.size()), hints.data());
    xcb_flush(t.connection);
    return true;
}

std::vector<unsigned> MotifWmHints(QWindow* window) {
    const Target t = Find(window);
    if (!t.connection)
        return {};
    const WindowAtoms& atoms = AtomsOf(t.connection);
    if (!atoms.Valid())
        return {};
    const xcb_atom_t atom = atoms.motifHints;
    const std::vector<std::uint32_t> hints = ReadMotifHints(t.connection, t.window, atom);
    return {hints.begin(), hints.end()};
}

bool SetSkipTaskbarAndPager(QWindow* window) {
    const Target t = Find(window);
    if (!t.connection)
        return false;
    xcb_connection_t* c = t.connection;
    const WindowAtoms& atoms = AtomsOf(c);
    if (!atoms.Valid())
        return false;
    const xcb_atom_t state = atoms.state;
    const xcb_atom_t skipTaskbar = atoms.skipTaskbar;
    const xcb_atom_t skipPager = atoms.skipPager;

    if (Mapped(c, t.window) || Iconic(c, t.window, atoms.wmState)) {
        // A managed window's state belongs to the window manager: ask it.
        // That holds for a minimised window too, though it is unmapped:
        // written by the client while the manager restores it, the property
        // can end up with the manager's stale "hidden" on a shown window.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = t.window;
        event.type = state;
        event.data.data32[0] = 1; // _NET_WM_STATE_ADD
        event.data.data32[1] = skipTaskbar;
        event.data.data32[2] = skipPager;
        event.data.data32[3] = 1; // source: a normal application
        xcb_send_event(c, 0, RootOf(c, t.window),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    } else {
        // A withdrawn window (not yet shown, or hidden) is the client's own:
        // it writes the property itself, keeping any state already there.
        std::vector<xcb_atom_t> atoms = StateAtoms(c, t.window, state);
        for (xcb_atom_t wanted : {skipTaskbar, skipPager})
            if (std::find(atoms.begin(), atoms.end(), wanted) == atoms.end())
                atoms.push_back(wanted);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, t.window, state, XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(atoms.size()), atoms.data());
    }
    xcb_flush(c);
    return true;
}

bool HasSkipTaskbarAndPager(QWindow* window) {
    const Target t = Find(window);
    if (!t.connection)
        return false;
    xcb_connection_t* c = t.connection;
    const WindowAtoms& wanted = AtomsOf(c);
    if (!wanted.Valid())
        return false;
    const std::vector<xcb_atom_t> atoms = StateAtoms(c, t.window, wanted.state);
    auto has = [&](xcb_atom_t atom) {
        return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
    };
    return has(wanted.skipTaskbar) && has(wanted.skipPager);
}

} // namespace kz::platform
