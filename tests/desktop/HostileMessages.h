#pragma once
// What a hostile peer sends: random messages, well-formed ones with absurd values (NaN and infinite
// points, huge and negative sizes, texts of random bytes, H.264 that decodes to nothing, PNGs that
// claim a billion pixels) and payloads that are no message at all (unknown tags, bodies cut short
// or flipped bit by bit). Each draw is one whole frame, so the link stays in step; the same seed
// draws the same frames.
//
// Threads: a plain value, used by one thread.

#include <cstdint>
#include <random>
#include <set>

#include "kit/base/Bytes.h"
#include "kit/wire/Message.h"

namespace mirl::desktop {

class HostileMessages {
  public:
    /// Draws from every case but those in `spared`; a window id of `aimedAt` is drawn often, so that
    /// messages about a window meet one that is there.
    HostileMessages(std::uint32_t seed, std::set<std::uint8_t> spared, std::uint32_t aimedAt = 0);

    /// The next frame: about half are well-formed messages, the others malformed payloads.
    Bytes next();
    /// A well-formed message of a random case.
    Message wellFormed();

  private:
    std::uint32_t draw() { return std::uint32_t(random_()); }
    Message ofCase(std::uint8_t tag);
    Bytes malformed();
    Bytes randomBytes(std::size_t most);
    float absurdFloat();

    std::mt19937 random_;
    std::set<std::uint8_t> spared_;
    std::uint32_t aimedAt_;
};

}  // namespace mirl::desktop
