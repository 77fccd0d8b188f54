#pragma once
// What the files of `TestDesktop` share: its X connection, and the few facts and steps that more than
// one of them needs. Tests include `TestDesktop.h` instead.
//
// Threads: the desktop's.

#include <X11/Xatom.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/desktop/TestDesktop.h"
#include "tests/desktop/XConnection.h"

namespace mirl::desktop {

/// The login manager's session that the desktop's programs are in.
inline constexpr const char* sessionID = "desktop";

/// Writes a file that the desktop needs; throws when it cannot.
void mustWrite(const std::filesystem::path& path, std::string_view text);
/// Our user's name (0) or login shell (any other `which`); empty when the system does not say.
std::string userField(int which);

struct TestDesktop::X {
    DisplayPointer display;
    Window root = 0;

    Atom atom(const char* name) const { return XInternAtom(display.get(), name, False); }

    /// A property's bytes (for format 8) or items (for 32, as longs); empty when missing.
    template <class T>
    std::vector<T> property(Window window, const char* name, Atom type) const {
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display.get(), window, atom(name), 0, 1 << 16, False, type, &actualType,
                               &format, &count, &after, &data) != Success)
            return {};
        XPointer<unsigned char> owned(data);
        if (!data || actualType != type) return {};
        auto items = reinterpret_cast<const T*>(data);
        return {items, items + count};
    }
    std::string text(Window window, const char* name, Atom type) const {
        auto bytes = property<char>(window, name, type);
        return {bytes.begin(), bytes.end()};
    }

    /// Nothing when the window is gone.
    std::optional<ClientWindow> describe(Window id) const {
        XWindowAttributes attributes;
        Window child = 0;
        ClientWindow window;
        window.id = id;
        if (!XGetWindowAttributes(display.get(), id, &attributes) ||
            !XTranslateCoordinates(display.get(), id, root, 0, 0, &window.x, &window.y, &child))
            return std::nullopt;
        window.width = attributes.width;
        window.height = attributes.height;
        window.viewable = attributes.map_state == IsViewable;
        window.title = text(id, "_NET_WM_NAME", atom("UTF8_STRING"));
        if (window.title.empty()) window.title = text(id, "WM_NAME", XA_STRING);
        // WM_CLASS holds the instance, a zero byte, then the class.
        auto wmClass = text(id, "WM_CLASS", XA_STRING);
        if (auto zero = wmClass.find('\0'); zero != std::string::npos)
            window.wmClass = wmClass.substr(zero + 1, wmClass.find('\0', zero + 1) - zero - 1);
        if (auto pid = property<unsigned long>(id, "_NET_WM_PID", XA_CARDINAL); !pid.empty())
            window.pid = static_cast<int>(pid[0]);
        return window;
    }
};

}  // namespace mirl::desktop
