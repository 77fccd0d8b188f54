#pragma once
// Small helpers for the system calls that the services below make.

#include <unistd.h>

#include <string>
#include <utility>

#include "kit/base/Storage.h"
#include "kit/base/UniqueFd.h"

namespace mirl::platform {

using mirl::describeError;
using mirl::UniqueFd;

}  // namespace mirl::platform
