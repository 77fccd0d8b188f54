/*
 * Claims a bus name, then serves it from one thread that takes turns running posted jobs, handling
 * messages and waiting briefly. Posting only queues under the mutex; the thread picks jobs up on
 * its next round. Destruction stops and joins the thread before it closes the connection.
 */
#include "tests/platform/FakeBusService.h"

#include <chrono>

namespace mirl::test {
namespace {

/// How often the service's thread looks whether it should stop.
constexpr std::uint64_t wakeMicroseconds = 50'000;

}  // namespace

FakeBusService::FakeBusService(const char* name, const char* path, Answer answer)
    : answer_(std::move(answer)) {
    if (sd_bus_open_system(&bus_) < 0) return;
    if (sd_bus_add_fallback(bus_, nullptr, path, onCall, this) < 0 || sd_bus_request_name(bus_, name, 0) < 0)
        return;
    ready_ = true;
    // The connection is the thread's alone until it is joined.
    thread_ = std::thread([this] {
        while (!stopping_) {
            std::vector<std::function<void(sd_bus*)>> jobs;
            {
                std::lock_guard lock(mutex_);
                // Jobs are taken out under the lock but run without it, so a job may itself post.
                jobs.swap(jobs_);
            }
            for (auto& job : jobs) job(bus_);
            int r = sd_bus_process(bus_, nullptr);
            if (r < 0) break;
            // Posting does not interrupt this wait, which is why it is kept short.
            if (r == 0) sd_bus_wait(bus_, wakeMicroseconds);
        }
    });
}

FakeBusService::~FakeBusService() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    sd_bus_flush_close_unref(bus_);
}

void FakeBusService::post(std::function<void(sd_bus* bus)> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
}

int FakeBusService::onCall(sd_bus_message* call, void* self, sd_bus_error*) {
    return static_cast<FakeBusService*>(self)->answer_(call);
}

}  // namespace mirl::test
