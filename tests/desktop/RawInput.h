#pragma once
// What input a desktop's X server takes in, from any device: the person's, or the posted events of a
// program, as the server reports them raw to whoever asks, whichever window they go to.

#include <memory>
#include <set>

#include "tests/desktop/TestDesktop.h"

namespace mirl::desktop {

/// The source devices of the raw key and button presses a desktop's server reports from now on.
class RawInputSources {
  public:
    explicit RawInputSources(const TestDesktop& desktop);
    ~RawInputSources();
    RawInputSources(const RawInputSources&) = delete;
    RawInputSources& operator=(const RawInputSources&) = delete;
    /// The source of each press since the last call.
    std::multiset<int> take();

  private:
    struct Connection;
    std::unique_ptr<Connection> x_;
};

}  // namespace mirl::desktop
