/*
 * Answers from a cache that fills on a device's first lookup with a blocking round trip to the X
 * server. A request that fails is stored as false too, and stays so until `forget`.
 */
#include "platform/linux/x11/XtestDevices.h"

#include <algorithm>

#include "platform/linux/x11/Xcb.h"

namespace mirl::platform::x11 {

// Looked up once here, so that later checks compare atoms and not names.
XtestDevices::XtestDevices(xcb_connection_t* connection)
    : connection_(connection), property_(atom(connection, "XTEST Device")) {}

bool XtestDevices::contains(xcb_input_device_id_t device) {
    auto found = known_.find(device);
    if (found == known_.end()) found = known_.emplace(device, ask(device)).first;
    return found->second;
}

bool XtestDevices::ask(xcb_input_device_id_t device) const {
    Reply<xcb_input_xi_list_properties_reply_t> listed{xcb_input_xi_list_properties_reply(
        connection_, xcb_input_xi_list_properties(connection_, device), nullptr)};
    if (!listed) return false;
    const xcb_atom_t* atoms = xcb_input_xi_list_properties_properties(listed.get());
    int count = xcb_input_xi_list_properties_properties_length(listed.get());
    // The end pointer doubles as "not found", so an empty list gives false.
    return std::find(atoms, atoms + count, property_) != atoms + count;
}

}  // namespace mirl::platform::x11
