#include "kit/base/Log.h"

#include <spdlog/sinks/stdout_color_sinks.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace mirl {
namespace {

constexpr const char* linePattern = "%H:%M:%S.%e %^%l%$ [%n] %v";

struct Loggers {
    Loggers() { sink->set_pattern(linePattern); }

    std::mutex mutex;
    /// One sink for all categories, so that lines from different threads never interleave.
    std::shared_ptr<spdlog::sinks::sink> sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    std::map<std::string, std::unique_ptr<spdlog::logger>, std::less<>> byCategory;
};

Loggers& loggers() {
    // Never destroyed: a static object's destructor may still log while the process ends.
    static auto* all = new Loggers;
    return *all;
}

}  // namespace

spdlog::logger& log(std::string_view category) {
    auto& all = loggers();
    std::lock_guard lock(all.mutex);
    auto found = all.byCategory.find(category);
    if (found == all.byCategory.end()) {
        found = all.byCategory
                    .emplace(std::string(category),
                             std::make_unique<spdlog::logger>(std::string(category), all.sink))
                    .first;
    }
    return *found->second;
}

void logOnlyProblems(bool only) {
    loggers().sink->set_level(only ? spdlog::level::warn : spdlog::level::trace);
}

}  // namespace mirl
