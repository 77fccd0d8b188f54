#pragma once
// A service on the sandbox's system bus that a test scripts: it owns a well-known name and answers
// the method calls to one object path on a thread of its own.

#include <systemd/sd-bus.h>

#include <atomic>
#include <functional>
#include <thread>

namespace mirl::test {

class FakeBusService {
  public:
    /// Gets each call to the path, on the service's thread; returns as sd-bus handlers do: 1 when it
    /// took the call (answered or not), 0 to leave it to the bus's "unknown method".
    using Answer = std::function<int(sd_bus_message* call)>;

    FakeBusService(const char* name, const char* path, Answer answer);
    ~FakeBusService();
    FakeBusService(const FakeBusService&) = delete;
    FakeBusService& operator=(const FakeBusService&) = delete;

    /// True once the service owns its name.
    bool isReady() const { return ready_; }

  private:
    static int onCall(sd_bus_message* call, void* self, sd_bus_error* error);

    Answer answer_;
    sd_bus* bus_ = nullptr;
    bool ready_ = false;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

}  // namespace mirl::test
