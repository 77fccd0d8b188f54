#include "kit/base/LagStamps.h"

#include <cstdlib>

#include "kit/base/Log.h"

namespace mirl::lag::detail {

// Read before main, when no thread exists that could change the environment.
const bool stamping = std::getenv("MIRLBEAM_LAG_STAMPS") != nullptr;  // NOLINT(concurrency-mt-unsafe)

void write(std::string_view hop, std::uint64_t id) {
    log("lag").info("lag: {} {} at {} us", hop, id, micros(std::chrono::steady_clock::now()));
}

}  // namespace mirl::lag::detail
