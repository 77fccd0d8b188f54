#pragma once
// Tells a connection whether its network path is still usable: whether the local address it was
// made from still sits on an interface that is up. The kernel's address and link notices trigger the
// check, so nothing polls.

#include <array>
#include <asio/io_context.hpp>
#include <asio/ip/address.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <functional>

#include "kit/base/Queue.h"

namespace mirl {

class PathWatch {
  public:
    /// Reports on `context`'s thread, only when the answer changes. Without a netlink socket it
    /// reports nothing and the path counts as usable.
    PathWatch(asio::io_context& context, asio::ip::address local, std::function<void(bool)> onChange);
    PathWatch(const PathWatch&) = delete;
    PathWatch& operator=(const PathWatch&) = delete;

    /// Whether `local` is an address of an interface that is up and running, now.
    static bool isUsable(const asio::ip::address& local);

  private:
    void read();

    asio::posix::stream_descriptor socket_;
    asio::ip::address local_;
    std::function<void(bool)> onChange_;
    bool usable_ = true;
    std::array<char, 8192> buffer_{};
    /// The context's thread is the one the watch is made and destroyed on.
    Lifetime lifetime_;
};

}  // namespace mirl
