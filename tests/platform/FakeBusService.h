#pragma once
// A service on the sandbox's system bus that a test scripts: it owns a well-known name and answers
// the method calls to one object path and the paths below it on a thread of its own, where it also
// sends what the test posts to it (signals, late answers).

#include <systemd/sd-bus.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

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
    /// Runs `job` with the service's connection on its thread, soon.
    void post(std::function<void(sd_bus* bus)> job);

  private:
    static int onCall(sd_bus_message* call, void* self, sd_bus_error* error);

    Answer answer_;
    sd_bus* bus_ = nullptr;
    bool ready_ = false;
    std::atomic<bool> stopping_ = false;
    std::mutex mutex_;
    std::vector<std::function<void(sd_bus*)>> jobs_;
    std::thread thread_;
};

}  // namespace mirl::test
