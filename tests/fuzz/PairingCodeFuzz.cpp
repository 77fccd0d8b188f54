// Parses arbitrary text as a pairing code; a code that parses must give a secret whose own code parses
// back to it.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kit/link/PairingSecret.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto secret = mirl::PairingSecret::fromCode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!secret) return 0;
    if (secret->bytes().size() != 16) std::abort();
    auto again = mirl::PairingSecret::fromCode(secret->code());
    if (!again || !(*again == *secret)) std::abort();
    return 0;
}
