#pragma once
// DNS-SD browsing for the viewer's rules: a test starts nothing on the network, it hands the browser
// the result sets it wants reported, which arrive on the queue given to `start`, as real ones do.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ServiceBrowser.h"

namespace mirl::test {

class FakeServiceBrowser final : public platform::ServiceBrowser {
  public:
    using Found = platform::ServiceBrowser::Found;

    void start(const std::string& type, Queue& queue, Results onResults) override {
        ++starts;
        startedType = type;
        queue_ = &queue;
        onResults_ = std::move(onResults);
    }

    /// Posts `results` to the browser's queue as the whole set found now; nothing before `start`.
    void report(std::vector<Found> results) {
        if (!queue_ || !onResults_) return;
        queue_->async([onResults = onResults_, results = std::move(results)] { onResults(results); });
    }

    /// A found service with the usual parts; `hostID` goes into the TXT record as "id".
    static Found service(const std::string& name, std::optional<std::string> hostID = std::nullopt,
                         std::string host = "192.0.2.10", std::uint16_t port = 47800) {
        Found found{name + "._mirlbeam._tcp.local%eth0", name, std::move(host), port, std::nullopt};
        if (hostID) found.txt = std::map<std::string, std::string>{{"id", *hostID}};
        return found;
    }

    int starts = 0;
    std::string startedType;

  private:
    Queue* queue_ = nullptr;
    Results onResults_;
};

}  // namespace mirl::test
