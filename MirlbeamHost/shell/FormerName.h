#pragma once
// The program was once called Mirlharbour. At each start, while that name's data folder is there and
// this name's is not, the folder moves over, with the devices paired under the old name, and three
// of the old settings come with it. After one move there is nothing left to take over.
//
// Threads: the main thread, before anything reads the data folder or the settings. It never fails
// outward: a folder that cannot move is logged, and the program starts with a new one.

#include <filesystem>

#include "platform/Defaults.h"

namespace mirl {

inline constexpr const char* formerName = "Mirlharbour";

/// `dataHome` holds the data folders of both names; `former` is the old name's settings, nothing when
/// it has none.
void takeOverFormerName(const std::filesystem::path& dataHome, const platform::Defaults* former,
                        platform::Defaults& current);

}  // namespace mirl
