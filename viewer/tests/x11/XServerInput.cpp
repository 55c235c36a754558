/*
 * Talks to the X server directly to inject key presses and clicks and to read back window places,
 * titles and the focus. Each public function opens its own Connection, which closes when the
 * function returns, so no connection state carries over between calls. The input functions first
 * check for XTEST, then queue events through fakeInput and finish with a focus query whose answer
 * is thrown away. That query is a round trip: it pushes out the queued requests and returns only
 * once the server has handled them, whereas disconnecting alone could drop what is still buffered.
 */
#include "viewer/tests/x11/XServerInput.h"

#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Takes ownership of a malloc'ed xcb reply. A failed request yields null, which the pointer holds
// without calling free, so callers test it before use.
template <typename T> Reply<T> reply(T* value)
{
    return Reply<T>(value, &std::free);
}

// One connection of the test's own for every call.
struct Connection
{
    // xcb_connect gives a non-null object even on failure, so the destructor can disconnect
    // unconditionally. root stays 0 on failure, and ok() relies on that.
    Connection() : c(xcb_connect(nullptr, nullptr))
    {
        if (!xcb_connection_has_error(c)) {
            root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        }
    }
    ~Connection() { xcb_disconnect(c); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    bool ok() const { return root != 0; }

    xcb_connection_t* c;
    xcb_window_t root = 0;
};

// Not const because xcb stores the extension's index in the second field on first use.
xcb_extension_t xtestExtension = {"XTEST", 0};

// XTEST FakeInput: event type (2 key press, 3 key release, 4 button press, 5 button release, 6
// motion), detail (key code or button), and for motion the root point.
void fakeInput(Connection& x, uint8_t type, uint8_t detail, int16_t rootX = 0, int16_t rootY = 0)
{
    struct
    {
        uint8_t major;
        uint8_t minor;
        uint16_t length;
        uint8_t type;
        uint8_t detail;
        uint16_t pad0;
        uint32_t time;
        uint32_t root;
        uint32_t pad1[2];
        int16_t rootX;
        int16_t rootY;
        uint8_t pad2[7];
        uint8_t deviceId;
    } request{};
    static_assert(sizeof(request) == 36);
    request.type = type;
    request.detail = detail;
    // Only motion names a root window; the other event types leave it and the coordinates at 0.
    request.root = type == 6 ? x.root : 0;
    request.rootX = rootX;
    request.rootY = rootY;
    // xcb may use the two entries before the pointer it is given, so the request sits in the third
    // and the first two stay reserved.
    iovec parts[3];
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof(request);
    // One part, minor opcode 2 (FakeInput), no reply expected. xcb fills in major, minor and
    // length itself.
    xcb_protocol_request_t protocol{1, &xtestExtension, 2, 1};
    xcb_send_request(x.c, 0, &parts[2], &protocol);
}

bool hasXTest(Connection& x)
{
    // This reply belongs to the connection's cache and must not be freed, hence no reply()
    // wrapper.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(x.c, &xtestExtension);
    return extension && extension->present;
}

// The key code that gives keysym without modifiers (or with Shift, for upper-case letters); 0 when
// the keyboard has none.
uint8_t keyCodeOf(Connection& x, uint32_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(x.c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto mapping = reply(xcb_get_keyboard_mapping_reply(
        x.c, xcb_get_keyboard_mapping(x.c, setup->min_keycode, uint8_t(count)), nullptr));
    if (!mapping) {
        return 0;
    }
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perCode = mapping->keysyms_per_keycode;
    for (int code = 0; code < count; ++code) {
        // Columns 0 and 1 are the plain and Shift symbols. With 7 symbols per code and a lowest
        // key code of 8, a match at index 210 is row 30, column 0, giving key code 38. The result
        // doesn't tell which column matched, so the caller must hold Shift itself.
        for (int column = 0; column < std::min(perCode, 2); ++column) {
            if (syms[code * perCode + column] == keysym) {
                return uint8_t(setup->min_keycode + code);
            }
        }
    }
    return 0;
}

QString textProperty(Connection& x, xcb_window_t window, const char* name)
{
    auto atom = reply(
        xcb_intern_atom_reply(x.c, xcb_intern_atom(x.c, 0, uint16_t(std::strlen(name)), name), nullptr));
    if (!atom) {
        return QString();
    }
    // The length limit counts 4-byte units, so at most 16384 bytes are read. A window without the
    // property gives a zero-length value and thus an empty string.
    auto value = reply(xcb_get_property_reply(
        x.c, xcb_get_property(x.c, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr));
    if (!value) {
        return QString();
    }
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(value.get())),
                             xcb_get_property_value_length(value.get()));
}

} // namespace

bool MfXPressKey(uint32_t keysym, std::vector<uint32_t> modifiers)
{
    Connection x;
    if (!x.ok() || !hasXTest(x)) {
        return false;
    }
    // All symbols are resolved before anything is pressed, so a missing key returns false without
    // leaving a modifier held down.
    std::vector<uint8_t> held;
    for (const uint32_t modifier : modifiers) {
        const uint8_t code = keyCodeOf(x, modifier);
        if (code == 0) {
            return false;
        }
        held.push_back(code);
    }
    const uint8_t key = keyCodeOf(x, keysym);
    if (key == 0) {
        return false;
    }
    for (const uint8_t code : held) {
        fakeInput(x, 2, code);
    }
    fakeInput(x, 2, key);
    fakeInput(x, 3, key);
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        fakeInput(x, 3, *it);
    }
    free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
    return true;
}

bool MfXClick(QPoint screen)
{
    Connection x;
    if (!x.ok() || !hasXTest(x)) {
        return false;
    }
    fakeInput(x, 6, 0, int16_t(screen.x()), int16_t(screen.y()));
    // Makes the server handle the motion before the pause starts; otherwise it could sit in the
    // buffer through the sleep and arrive together with the press.
    free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
    // The pointer's arrival is its own event: a press in the same instant may meet the old window.
    QThread::msleep(50);
    fakeInput(x, 4, 1);
    fakeInput(x, 5, 1);
    free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
    return true;
}

// Returns an empty list both when nothing matches and when the connection or a first query fails.
std::vector<XTopLevel> MfXTopLevelsOf(int64_t pid)
{
    std::vector<XTopLevel> found;
    Connection x;
    if (!x.ok()) {
        return found;
    }
    const char* pidName = "_NET_WM_PID";
    auto pidAtom = reply(xcb_intern_atom_reply(
        x.c, xcb_intern_atom(x.c, 0, uint16_t(std::strlen(pidName)), pidName), nullptr));
    auto tree = reply(xcb_query_tree_reply(x.c, xcb_query_tree(x.c, x.root), nullptr));
    if (!pidAtom || !tree) {
        return found;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t window = children[i];
        auto attributes =
            reply(xcb_get_window_attributes_reply(x.c, xcb_get_window_attributes(x.c, window), nullptr));
        // A window may vanish after the tree was read; its later queries then give null and it is
        // skipped.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
            continue;
        }
        auto owner = reply(xcb_get_property_reply(
            x.c, xcb_get_property(x.c, 0, window, pidAtom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        // A property that is absent or not a CARDINAL comes back with length 0, so the length is
        // checked before the value is read.
        if (!owner || xcb_get_property_value_length(owner.get()) != 4 ||
            *static_cast<const uint32_t*>(xcb_get_property_value(owner.get())) != uint32_t(pid)) {
            continue;
        }
        auto geometry = reply(xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, window), nullptr));
        // Geometry's own x and y are relative to the parent, so the window's inner corner (0, 0)
        // is translated to root coordinates instead.
        auto origin = reply(xcb_translate_coordinates_reply(
            x.c, xcb_translate_coordinates(x.c, window, x.root, 0, 0), nullptr));
        if (!geometry || !origin) {
            continue;
        }
        XTopLevel top;
        top.id = window;
        top.place = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        top.title = textProperty(x, window, "_NET_WM_NAME");
        found.push_back(top);
    }
    return found;
}

// Also 0 when the server can't be reached. The X value 1 (PointerRoot, focus follows the pointer)
// is passed through as it is and is not a window id.
uint32_t MfXFocusWindow()
{
    Connection x;
    if (!x.ok()) {
        return 0;
    }
    auto focus = reply(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
    return focus ? focus->focus : 0;
}
