// A small real X11 app for the picture tests: a window of colour patches over dense text, drawn the
// same way for the same size, that can open a menu of its own, scroll its text, and write what it drew
// to a file, so that a test knows exactly what the window showed.
//
//     patch-app TITLE WIDTHxHEIGHT COMMANDS
//
// COMMANDS is a FIFO; each line is one command:
//     menu X Y       opens an override-redirect menu (a window of this process) at X, Y of the window
//     unmenu         closes it
//     scroll         moves the text up one line
//     dump FILE      writes the window's picture as a binary PPM (P6) to FILE, then FILE.done
//     resize WxH     asks for a new size
//     maximise       asks the window manager to maximise it
//     stamp N        numbers every picture from N on: the patches give way to the number's 16 bits,
//                    white for a one, over their complement; each key press then scrolls as well
// The app prints "ready WINDOW" once its window is mapped, "size WxH" whenever its size changes,
// and "dumped FILE" after a dump.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Saturated and neutral colours: a wrong matrix or range moves each of them visibly.
constexpr unsigned long patches[] = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff,
                                     0x808080, 0xffff00, 0x00ffff, 0x000000};
constexpr int patchHeight = 60;
constexpr int lineHeight = 15;
constexpr unsigned long menuColour = 0xff00ff;

struct App {
    Display* display = nullptr;
    Window window = 0;
    Window menu = 0;
    Pixmap picture = 0;
    GC gc = nullptr;
    XFontStruct* font = nullptr;
    int width = 0;
    int height = 0;
    int scrolled = 0;
    bool stamped = false;

    void draw() {
        if (picture) XFreePixmap(display, picture);
        picture = XCreatePixmap(display, window, unsigned(width), unsigned(height),
                                unsigned(DefaultDepth(display, DefaultScreen(display))));
        XSetForeground(display, gc, 0xf4f4f4);
        XFillRectangle(display, picture, gc, 0, 0, unsigned(width), unsigned(height));
        int count = int(sizeof patches / sizeof patches[0]);
        int patchWidth = width / count;
        for (int i = 0; i < count; ++i) {
            XSetForeground(display, gc, patches[i]);
            XFillRectangle(display, picture, gc, i * patchWidth, 0, unsigned(patchWidth), patchHeight);
        }
        if (stamped) stamp();
        XSetForeground(display, gc, 0x101010);
        // A page of prose: words of a few letters, lines of different lengths, as an editor shows.
        for (int line = 0, y = patchHeight + lineHeight; y < height; ++line, y += lineHeight) {
            unsigned seed = unsigned(line + scrolled) * 2654435761U;
            auto next = [&seed] { return (seed = seed * 1103515245U + 12345U) >> 16; };
            std::size_t length = std::size_t(width / 6 - 4) * (60 + next() % 40) / 100;
            std::string text;
            while (text.size() < length) {
                for (unsigned letters = 2 + next() % 8; letters > 0; --letters)
                    text += char('a' + next() % 26);
                text += ' ';
            }
            XDrawString(display, picture, gc, 12, y, text.c_str(), int(text.size()));
        }
        XCopyArea(display, picture, window, gc, 0, 0, unsigned(width), unsigned(height), 0, 0);
        XFlush(display);
    }

    /// The picture's number as blocks that survive scaling and coarse encoding alike.
    void stamp() {
        constexpr int bits = 16;
        int blockWidth = width / bits;
        for (int bit = 0; bit < bits; ++bit) {
            bool one = (unsigned(scrolled) >> (bits - 1 - bit)) & 1U;
            for (int half = 0; half < 2; ++half) {
                XSetForeground(display, gc, one != (half == 1) ? 0xffffff : 0x000000);
                XFillRectangle(display, picture, gc, bit * blockWidth, half * patchHeight / 2,
                               unsigned(blockWidth), patchHeight / 2);
            }
        }
    }

    void expose() {
        if (picture) XCopyArea(display, picture, window, gc, 0, 0, unsigned(width), unsigned(height), 0, 0);
    }

    void openMenu(int x, int y) {
        closeMenu();
        Window child = 0;
        int rootX = 0, rootY = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = menuColour;
        menu = XCreateWindow(display, DefaultRootWindow(display), rootX, rootY, 160, 120, 0, CopyFromParent,
                             InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
        Atom popup = XInternAtom(display, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
        XChangeProperty(display, menu, type, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&popup), 1);
        XSetTransientForHint(display, menu, window);
        XMapRaised(display, menu);
        XFlush(display);
    }

    void closeMenu() {
        if (!menu) return;
        XDestroyWindow(display, menu);
        menu = 0;
        XFlush(display);
    }

    void dump(const std::string& file) {
        XImage* image =
            XGetImage(display, picture, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        if (!image) return;
        {
            std::ofstream out(file, std::ios::binary);
            out << "P6\n" << width << " " << height << "\n255\n";
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    unsigned long p = XGetPixel(image, x, y);
                    char rgb[3] = {char((p >> 16) & 0xff), char((p >> 8) & 0xff), char(p & 0xff)};
                    out.write(rgb, 3);
                }
        }
        XDestroyImage(image);
        std::ofstream(file + ".done") << "done\n";
        std::printf("dumped %s\n", file.c_str());
        std::fflush(stdout);
    }

    void command(const std::string& line) {
        int x = 0, y = 0;
        char path[4096] = {};
        if (std::sscanf(line.c_str(), "menu %d %d", &x, &y) == 2) {
            openMenu(x, y);
        } else if (line == "unmenu") {
            closeMenu();
        } else if (std::sscanf(line.c_str(), "stamp %d", &x) == 1) {
            stamped = true;
            scrolled = x;
            draw();
        } else if (line == "scroll") {
            ++scrolled;
            draw();
        } else if (std::sscanf(line.c_str(), "dump %4095s", path) == 1) {
            dump(path);
        } else if (std::sscanf(line.c_str(), "resize %dx%d", &x, &y) == 2) {
            XResizeWindow(display, window, unsigned(x), unsigned(y));
            XFlush(display);
        } else if (line == "maximise") {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = 1;  // Add.
            event.xclient.data.l[1] = long(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
            event.xclient.data.l[2] = long(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
            event.xclient.data.l[3] = 1;
            XSendEvent(display, DefaultRootWindow(display), False,
                       SubstructureRedirectMask | SubstructureNotifyMask, &event);
            XFlush(display);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: patch-app TITLE WIDTHxHEIGHT COMMANDS\n");
        return 2;
    }
    App app;
    if (std::sscanf(argv[2], "%dx%d", &app.width, &app.height) != 2) return 2;
    app.display = XOpenDisplay(nullptr);
    if (!app.display) return 1;
    int screen = DefaultScreen(app.display);
    app.window = XCreateSimpleWindow(app.display, RootWindow(app.display, screen), 100, 100,
                                     unsigned(app.width), unsigned(app.height), 0, 0, 0xf4f4f4);
    XStoreName(app.display, app.window, argv[1]);
    Atom name = XInternAtom(app.display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(app.display, "UTF8_STRING", False);
    XChangeProperty(app.display, app.window, name, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(argv[1]), int(std::strlen(argv[1])));
    XClassHint hint{const_cast<char*>("patch-app"), const_cast<char*>("PatchApp")};
    XSetClassHint(app.display, app.window, &hint);
    long pid = getpid();
    XChangeProperty(app.display, app.window, XInternAtom(app.display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    XSelectInput(app.display, app.window, ExposureMask | StructureNotifyMask | KeyPressMask);
    app.gc = XCreateGC(app.display, app.window, 0, nullptr);
    app.font = XLoadQueryFont(app.display, "fixed");
    if (app.font) XSetFont(app.display, app.gc, app.font->fid);
    XMapWindow(app.display, app.window);
    app.draw();

    int commands = open(argv[3], O_RDWR | O_NONBLOCK);  // Read-write, so that it never sees the end.
    std::string pending;
    bool announced = false;
    for (;;) {
        while (XPending(app.display)) {
            XEvent event;
            XNextEvent(app.display, &event);
            if (event.type == Expose && event.xexpose.count == 0) app.expose();
            if (event.type == KeyPress && app.stamped) {
                ++app.scrolled;
                app.draw();
            }
            if (event.type == MapNotify && !announced) {
                std::printf("ready %lu\n", app.window);
                std::fflush(stdout);
                announced = true;
            }
            if (event.type == ConfigureNotify &&
                (event.xconfigure.width != app.width || event.xconfigure.height != app.height)) {
                app.width = event.xconfigure.width;
                app.height = event.xconfigure.height;
                app.draw();
                std::printf("size %dx%d\n", app.width, app.height);
                std::fflush(stdout);
            }
        }
        pollfd fds[2] = {{ConnectionNumber(app.display), POLLIN, 0}, {commands, POLLIN, 0}};
        poll(fds, commands >= 0 ? 2 : 1, 1000);
        if (commands >= 0 && (fds[1].revents & POLLIN)) {
            char buffer[4096];
            for (ssize_t n; (n = read(commands, buffer, sizeof buffer)) > 0;)
                pending.append(buffer, std::size_t(n));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                app.command(pending.substr(0, end));
                pending.erase(0, end + 1);
            }
        }
    }
}
