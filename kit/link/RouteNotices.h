#pragma once
// A netlink socket that hears of the kernel's link and address changes, for the watches that look
// at the interfaces again whenever one arrives.

namespace mirl {

/// A non-blocking, close-on-exec socket, or -1 where netlink is not to be had. The caller owns it.
int openRouteNotices();

}  // namespace mirl
