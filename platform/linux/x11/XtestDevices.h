#pragma once
// Which input devices are XTEST's, those through which programs post input, by the property that
// the server gives them.
//
// Threads: that of the connection. Each device is asked about once, until `forget` after the devices
// changed.

#include <xcb/xinput.h>

#include <unordered_map>

namespace mirl::platform::x11 {

class XtestDevices {
  public:
    explicit XtestDevices(xcb_connection_t* connection);

    bool contains(xcb_input_device_id_t device);
    void forget() { known_.clear(); }

  private:
    bool ask(xcb_input_device_id_t device) const;

    xcb_connection_t* connection_;
    xcb_atom_t property_;
    std::unordered_map<xcb_input_device_id_t, bool> known_;
};

}  // namespace mirl::platform::x11
