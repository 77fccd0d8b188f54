#pragma once
// The viewer's two name orders: apps as people sort names in their language, digits by value and
// case aside; hosts found nearby by their plain text, capitals first. Both keep the earlier order of
// names that compare equal.

#include <vector>

#include "MirlbeamHost/viewer/SessionTypes.h"
#include "kit/wire/Records.h"

namespace mirl {

void sortByName(std::vector<AppInfo>& apps);
void sortByName(std::vector<HostEntry>& hosts);

}  // namespace mirl
