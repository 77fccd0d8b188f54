#include "kit/base/Log.h"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <mutex>

namespace mirl {

spdlog::logger& log(std::string_view category) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::string name(category);
    if (auto existing = spdlog::get(name)) return *existing;
    auto logger = spdlog::stderr_logger_mt(name);
    logger->set_pattern("%H:%M:%S.%e %n: %v");
    return *logger;
}

}  // namespace mirl
