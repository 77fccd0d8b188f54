#pragma once
// The grabs that keep the person's mouse and keyboard from the apps: one on each attached slave
// device that is not an XTEST device. A grabbed slave floats for the grab's length, so its events
// reach no app; the XTEST devices that posted input comes from stay attached and pass.
//
// Threads: that of the connection's owner, under its lock. Each call takes a round trip or a few.

#include <xcb/xinput.h>

#include <set>

#include "platform/linux/x11/XtestDevices.h"

namespace mirl::platform::x11 {

class DeviceGrabs {
  public:
    DeviceGrabs(xcb_connection_t* connection, xcb_window_t root, XtestDevices& xtest)
        : connection_(connection), root_(root), xtest_(xtest) {}
    ~DeviceGrabs() { releaseAll(); }
    DeviceGrabs(const DeviceGrabs&) = delete;
    DeviceGrabs& operator=(const DeviceGrabs&) = delete;

    /// Grabs every such device not yet grabbed, trying each a few times while another client holds
    /// it; false when one could not be had. A key or button held down as its device goes is pressed
    /// and released again through XTEST, so that no app is left thinking it held.
    bool takeAll();
    /// Gives every device back; returns once the server has done so.
    void releaseAll();

  private:
    bool take(xcb_input_device_id_t device);
    void unstick(xcb_input_device_id_t device);

    xcb_connection_t* connection_;
    xcb_window_t root_;
    XtestDevices& xtest_;
    std::set<xcb_input_device_id_t> taken_;
};

}  // namespace mirl::platform::x11
