#pragma once
// Xlib connections of the fixture. Kept out of the public headers, whose users need none of Xlib's
// macros.
//
// X errors never end the test process: a window can vanish between two requests, and a call on it
// then simply fails. That handler is the whole process's, set on the first connection.

#include <X11/Xlib.h>

#include <memory>
#include <string>

namespace mirl::desktop {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPointer = std::unique_ptr<Display, DisplayCloser>;

/// A connection to `name` (":N"); throws `std::runtime_error` when the server refuses it.
DisplayPointer openDisplay(const std::string& name);

/// Frees what Xlib returned.
struct XFreer {
    void operator()(void* data) const {
        if (data) XFree(data);
    }
};
template <class T>
using XPointer = std::unique_ptr<T, XFreer>;

}  // namespace mirl::desktop
