// Another app's window for the capture tests: one solid colour, placed where it is told, above the
// others and outside the window manager's care.
//
//   solid_window RRGGBB X Y WIDTH HEIGHT
//
// It runs until it is ended; the server paints the colour itself, so it needs no drawing.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    auto number = [&](int i) { return static_cast<std::int16_t>(std::stoi(argv[i])); };
    std::uint32_t values[] = {static_cast<std::uint32_t>(std::stoul(argv[1], nullptr, 16)), 1};
    xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, number(2), number(3),
                      static_cast<std::uint16_t>(number(4)), static_cast<std::uint16_t>(number(5)), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection, window);
    xcb_flush(connection);
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) std::free(event);
    return 0;
}
