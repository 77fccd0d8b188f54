/*
 * Plays local input by opening two named devices of the X server and posting events on them with
 * XTEST's device calls. The public methods all work through Devices, which holds the connection
 * and both handles. A key name becomes a keysym, then a keycode, then an event; a name that fails
 * on the way throws before its key goes down. Posts end in XSync, so the server has processed one
 * before the next is sent. Chords, clicks, drags and text are built from these single posts.
 */
#include "tests/desktop/Person.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/desktop/TestDesktop.h"
#include "tests/desktop/XConnection.h"

namespace mirl::desktop {

namespace {

// XCloseDevice needs the connection the device was opened on, so the deleter carries it, and that
// connection must still be open when it runs.
struct DeviceCloser {
    Display* display;
    void operator()(XDevice* device) const { XCloseDevice(display, device); }
};
using DevicePointer = std::unique_ptr<XDevice, DeviceCloser>;

/// The device of the X server's configuration with this name.
DevicePointer openDevice(Display* display, std::string_view name) {
    int count = 0;
    std::unique_ptr<XDeviceInfo, decltype(&XFreeDeviceList)> list(XListInputDevices(display, &count),
                                                                  XFreeDeviceList);
    // A null list skips the loop and ends in the throw below. A match that cannot be opened does
    // not end the search, so a later device of the same name gets its turn.
    for (int i = 0; list && i < count; ++i) {
        if (name != list.get()[i].name) continue;
        if (XDevice* device = XOpenDevice(display, list.get()[i].id)) return {device, DeviceCloser{display}};
    }
    throw std::runtime_error("the X server has no device \"" + std::string(name) + "\"");
}

// Other names pass through unchanged, so the result may point into the argument and must not
// outlive it.
std::string_view modifierKeysym(std::string_view name) {
    if (name == "ctrl" || name == "control") return "Control_L";
    if (name == "shift") return "Shift_L";
    if (name == "alt") return "Alt_L";
    if (name == "super") return "Super_L";
    return name;
}

}  // namespace

// The display is declared first so that it is destroyed last. This matters when the constructor
// throws: ~Person does not run then, and member order alone closes the devices before the
// connection.
struct Person::Devices {
    DisplayPointer display;
    DevicePointer keyboard{nullptr, {nullptr}};
    DevicePointer mouse{nullptr, {nullptr}};

    KeyCode keycode(KeySym keysym, std::string_view name) const {
        KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display.get(), keysym);
        if (code == 0) throw std::runtime_error("no key for \"" + std::string(name) + "\"");
        return code;
    }
    KeyCode keycode(std::string_view name) const {
        // XStringToKeysym wants a terminated string, and the view may be a slice of a longer
        // chord, hence the copy.
        std::string text(modifierKeysym(name));
        return keycode(XStringToKeysym(text.c_str()), name);
    }
    void postKey(KeyCode code, bool down) const {
        XTestFakeDeviceKeyEvent(display.get(), keyboard.get(), code, down ? True : False, nullptr, 0, 0);
        XSync(display.get(), False);
    }
    void postButton(int button, bool down) const {
        XTestFakeDeviceButtonEvent(display.get(), mouse.get(), static_cast<unsigned>(button),
                                   down ? True : False, nullptr, 0, 0);
        XSync(display.get(), False);
    }
};

Person::Person(const TestDesktop& desktop) : devices_(std::make_unique<Devices>()) {
    devices_->display = openDisplay(desktop.displayName());
    int opcode = 0, event = 0, error = 0, major = 0, minor = 0;
    if (!XQueryExtension(devices_->display.get(), "XInputExtension", &opcode, &event, &error) ||
        !XTestQueryExtension(devices_->display.get(), &event, &error, &major, &minor))
        throw std::runtime_error("the X server lacks XInput or XTEST");
    devices_->keyboard = openDevice(devices_->display.get(), "Local keyboard");
    devices_->mouse = openDevice(devices_->display.get(), "Local mouse");
}

Person::~Person() {
    // The devices go before the connection they were opened on.
    devices_->keyboard.reset();
    devices_->mouse.reset();
}

void Person::moveTo(int x, int y) {
    int axes[] = {x, y};
    XTestFakeDeviceMotionEvent(devices_->display.get(), devices_->mouse.get(), False, 0, axes, 2, 0);
    XSync(devices_->display.get(), False);
}

void Person::moveBy(int dx, int dy) {
    int axes[] = {dx, dy};
    XTestFakeDeviceMotionEvent(devices_->display.get(), devices_->mouse.get(), True, 0, axes, 2, 0);
    XSync(devices_->display.get(), False);
}

void Person::press(int button) {
    devices_->postButton(button, true);
}

void Person::release(int button) {
    devices_->postButton(button, false);
}

void Person::click(int x, int y, int button) {
    moveTo(x, y);
    press(button);
    release(button);
}

void Person::drag(int fromX, int fromY, int toX, int toY, int steps) {
    moveTo(fromX, fromY);
    press(1);
    // Multiplying before dividing makes the last step land exactly on the target: from 100 to 200
    // in 8 steps gives 112, 125, 137 and so on up to 200.
    for (int step = 1; step <= steps; ++step)
        moveTo(fromX + (toX - fromX) * step / steps, fromY + (toY - fromY) * step / steps);
    release(1);
}

void Person::keyDown(std::string_view keysym) {
    devices_->postKey(devices_->keycode(keysym), true);
}

void Person::keyUp(std::string_view keysym) {
    devices_->postKey(devices_->keycode(keysym), false);
}

void Person::key(std::string_view chord) {
    std::vector<KeyCode> codes;
    // For "ctrl+t" the slices are 0 to 4 and 5 to 6, then start is 7 and the loop ends. An empty
    // chord or a trailing "+" gives an empty name, which throws.
    for (std::size_t start = 0; start <= chord.size();) {
        auto end = chord.find('+', start);
        if (end == std::string_view::npos) end = chord.size();
        codes.push_back(devices_->keycode(chord.substr(start, end - start)));
        start = end + 1;
    }
    // Every name has been resolved by now, so a misspelt one cannot leave earlier keys of the
    // chord held down.
    for (auto code : codes) devices_->postKey(code, true);
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) devices_->postKey(*code, false);
}

void Person::type(std::string_view ascii) {
    Display* display = devices_->display.get();
    const KeyCode shift = devices_->keycode("Shift_L");
    for (char c : ascii) {
        // Printable Latin-1 characters are their own keysyms.
        KeySym keysym = c == '\n' ? XK_Return : c == '\t' ? XK_Tab : static_cast<KeySym>(c);
        if (c != '\n' && c != '\t' && (c < 0x20 || c > 0x7e))
            throw std::runtime_error("type() takes printable ASCII only");
        KeyCode code = devices_->keycode(keysym, std::string(1, c));
        // The keysym the key gives without Shift decides: "A" and "a" share a key whose plain
        // level is "a", so only "A" gets Shift around it.
        bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != keysym;
        if (shifted) devices_->postKey(shift, true);
        devices_->postKey(code, true);
        devices_->postKey(code, false);
        if (shifted) devices_->postKey(shift, false);
    }
}

int Person::keyboardId() const {
    return static_cast<int>(devices_->keyboard->device_id);
}

int Person::mouseId() const {
    return static_cast<int>(devices_->mouse->device_id);
}

}  // namespace mirl::desktop
