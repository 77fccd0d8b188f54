#pragma once
// The program's log: standard error, one named logger per category ("server", "display", ...).
// Outside text is always an argument, never the format: log("server").info("told the phone: {}", text).

#include <spdlog/logger.h>

#include <string_view>

namespace mirl {

/// The logger of a category, made on first use. Thread-safe.
spdlog::logger& log(std::string_view category);

}  // namespace mirl
