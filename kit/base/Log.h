#pragma once
// The program's log: lines on standard error, each marked with the category of the part that wrote
// it ("server", "display", ...).
//
// Threads: any. A category's logger is made on its first use and lives until the process ends, so
// code that runs during exit may still log.
//
// Text from outside is an argument, never the format: `log("server").info("paired with {}", name)`.
// The format must be known at compile time, which the compiler checks; a lone string is written as
// it is.

#include <spdlog/logger.h>

#include <string_view>

namespace mirl {

/// The logger of `category`: the same object on every call.
spdlog::logger& log(std::string_view category);

/// From now on only warnings and errors are written, for modes whose output a person reads; or, with
/// false, everything again.
void logOnlyProblems(bool only = true);

}  // namespace mirl
