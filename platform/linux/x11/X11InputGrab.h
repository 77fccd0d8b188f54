#pragma once
// The person's mouse and keyboard through XInput 2: blocking grabs every attached slave device that
// is not an XTEST device (again whenever devices come and go), and both forms read the raw key and
// button events on the root window, which the server sends whoever holds a grab. Keys are known by
// their place on the keyboard (Esc, the Q key, either Ctrl, either Super), whatever the layout.
//
// Threads: as `InputGrab.h` says. Each start makes a thread and a connection of its own, which stop
// ends. The grab lives as long as that connection, so a process that dies gives the devices back.

#include <memory>
#include <string>
#include <thread>

#include "platform/InputGrab.h"

namespace mirl::platform::x11 {

class X11InputGrab final : public InputGrab {
  public:
    /// `display`: ":N", or the `DISPLAY` variable's when empty.
    explicit X11InputGrab(std::string display = {});
    ~X11InputGrab() override;
    X11InputGrab(const X11InputGrab&) = delete;
    X11InputGrab& operator=(const X11InputGrab&) = delete;

    std::optional<Mode> start(Mode mode, OnInput onInput) override;
    void release() override;
    void stop() override;

  private:
    struct Run;

    std::string display_;
    std::unique_ptr<Run> run_;
    std::thread thread_;
};

}  // namespace mirl::platform::x11
