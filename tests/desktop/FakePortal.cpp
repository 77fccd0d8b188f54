// A desktop portal that knows one setting, the colour scheme, for the test desktop's session bus:
//
//     fake_portal SCHEME     0 says nothing, 1 prefers dark, 2 prefers light
//
// It owns the portal's name, answers reads of the scheme and prints "ready" once it does. It runs
// until it is ended.

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

std::uint32_t scheme = 0;

int answer(sd_bus_message* call, void*, sd_bus_error*) {
    if (!sd_bus_message_is_method_call(call, "org.freedesktop.portal.Settings", "Read")) return 0;
    const char *space = nullptr, *key = nullptr;
    if (sd_bus_message_read(call, "ss", &space, &key) < 0) return 0;
    if (std::string_view(space) != "org.freedesktop.appearance" || std::string_view(key) != "color-scheme")
        return sd_bus_reply_method_errorf(call, "org.freedesktop.portal.Error.NotFound", "no such setting");
    return sd_bus_reply_method_return(call, "v", "u", scheme);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fake_portal SCHEME\n");
        return 2;
    }
    scheme = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0 ||
        sd_bus_add_object(bus, nullptr, "/org/freedesktop/portal/desktop", answer, nullptr) < 0 ||
        sd_bus_request_name(bus, "org.freedesktop.portal.Desktop", 0) < 0) {
        std::fprintf(stderr, "fake_portal: no session bus\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        if (sd_bus_process(bus, nullptr) < 0) return 1;
        if (sd_bus_wait(bus, UINT64_MAX) < 0) return 1;
    }
}
