// Random messages for hostile peers: a random body is kept as a message when it reads as one, and the
// cases whose body is JSON, video or a picture are made from records with absurd values.

#include "tests/desktop/HostileMessages.h"

#include <limits>

namespace mirl::desktop {

namespace {

/// Tries of a random body before a case is given up for another.
constexpr int bodyTries = 40;

std::uint32_t crc32(ByteView bytes) {
    std::uint32_t crc = 0xffffffff;
    for (auto b : bytes) {
        crc ^= b;
        // The subtraction turns the low bit into a mask: 1 gives 0xffffffff and applies the
        // polynomial, 0 gives 0 and leaves only the shift.
        for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// The length counts the data alone, while the checksum covers type and data: the 13 bytes of an
// IHDR are written as length 13 but 17 bytes are summed. `type` must have at least four
// characters.
void chunk(Bytes& png, const char* type, const Bytes& data) {
    ByteWriter out(png);
    out.u32(std::uint32_t(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.bytes(typed);
    out.u32(crc32(typed));
}

/// A PNG whose header claims `width` by `height` pixels, with almost no picture data behind it.
Bytes claimingPng(std::uint32_t width, std::uint32_t height) {
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    ByteWriter h(header);
    h.u32(width);
    h.u32(height);
    h.bytes(Bytes{8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
    chunk(png, "IHDR", header);
    // One stored deflate block of a few zero bytes: far less than the header claims.
    chunk(png, "IDAT", Bytes{0x78, 0x01, 0x01, 0x04, 0x00, 0xfb, 0xff, 0, 0, 0, 0, 0x00, 0x04, 0x00, 0x01});
    chunk(png, "IEND", {});
    return png;
}

}  // namespace

HostileMessages::HostileMessages(std::uint32_t seed, std::set<std::uint8_t> spared, std::uint32_t aimedAt)
    : random_(seed), spared_(std::move(spared)), aimedAt_(aimedAt) {}

// Seven draws in eight give 0 to 24 bytes, the eighth 0 to `most`, both ends included, so callers
// must cope with an empty result. The 24 holds whatever `most` is; a smaller `most` would not
// lower it.
Bytes HostileMessages::randomBytes(std::size_t most) {
    // Mostly short, now and then long.
    auto size = std::uniform_int_distribution<std::size_t>(0, draw() % 8 == 0 ? most : 24)(random_);
    Bytes bytes(size);
    for (auto& b : bytes) b = std::uint8_t(draw());
    return bytes;
}

float HostileMessages::absurdFloat() {
    constexpr float cases[] = {std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::max(),
                               -1e30f,
                               0.0f,
                               -0.0f,
                               1.0f,
                               0.5f,
                               std::numeric_limits<float>::denorm_min()};
    if (draw() % 2) return cases[draw() % std::size(cases)];
    // The range reaches past both ends of 0 to 1, so ordinary-looking values also fall outside a
    // unit square.
    return std::uniform_real_distribution<float>(-2.0f, 3.0f)(random_);
}

// Builds a message of case `tag`, by hand for the cases listed in the switch and by decoding
// random bodies for the others. The result can be of another case, since the last line falls back
// to a plain request.
Message HostileMessages::ofCase(std::uint8_t tag) {
    // The bytes take any value, so the text need not be valid UTF-8 and may hold zero bytes.
    auto text = [&] {
        auto bytes = randomBytes(300);
        return Text(std::string(bytes.begin(), bytes.end()));
    };
    auto apps = [&] {
        std::vector<AppInfo> list(draw() % 6);
        for (auto& app : list) app = {text(), text()};
        return list;
    };
    // Makes 0 to 5 windows. Sizes pass through int32 before they are widened, which makes about
    // half of them negative: a draw of 0xffffffff becomes -1, where widening it directly would
    // give 4294967295.
    auto windows = [&] {
        std::vector<WindowInfo> list(draw() % 6);
        for (auto& w : list)
            w = {std::uint32_t(draw()),
                 text(),
                 draw() % 2 ? std::optional(text()) : std::nullopt,
                 text(),
                 std::int64_t(std::int32_t(draw())),
                 std::int64_t(std::int32_t(draw()))};
        return list;
    };
    auto nal = [&] {
        // Length-prefixed units whose lengths are now right, now wrong, of random kinds.
        Bytes avcc;
        ByteWriter out(avcc);
        // Counts down to 0 inclusive, so there is always at least one unit: a draw of 3 makes
        // four, a draw of 0 makes one.
        for (int units = int(draw() % 4); units >= 0; --units) {
            auto body = randomBytes(20000);
            // 0x65 is the H.264 header byte of a key frame's slice, so at least half the units
            // look like real pictures to a decoder. The insert also means that no body is empty.
            body.insert(body.begin(), std::uint8_t(draw() % 2 ? 0x65 : draw()));
            // Three lengths in four are right, which lets a reader get past some units before it
            // meets a wrong one.
            out.u32(draw() % 4 ? std::uint32_t(body.size()) : std::uint32_t(draw()));
            out.bytes(body);
        }
        return avcc;
    };
    switch (tag) {
        case msg::Hello::tag:
            return msg::Hello{{text(), std::int64_t(draw()), text(),
                               draw() % 2 ? std::optional(randomBytes(64)) : std::nullopt, std::nullopt}};
        case msg::WindowList::tag:
            return msg::WindowList{windows()};
        case msg::WindowOpened::tag: {
            auto list = windows();
            // front() on an empty list is undefined, and the list is empty for one draw in six.
            return msg::WindowOpened{list.empty() ? WindowInfo{} : list.front()};
        }
        case msg::AppList::tag:
            return msg::AppList{apps()};
        case msg::TabList::tag:
            return msg::TabList{apps()};
        case msg::InstalledApps::tag:
            return msg::InstalledApps{apps()};
        case msg::PrivacyState::tag:
            return msg::PrivacyState{{bool(draw() % 2), bool(draw() % 2)}};
        case msg::TerminalList::tag:
            return msg::TerminalList{{bool(draw() % 2), {{std::uint32_t(draw()), text()}}}};
        case msg::AwayStatus::tag:
            return msg::AwayStatus{{{text()}, {{text(), text(), text(), bool(draw() % 2)}}, std::nullopt}};
        case msg::VideoConfig::tag:
            // Two thirds of the sizes lie in 0 to 4999; the others are any 32-bit pattern,
            // negative ones included.
            return msg::VideoConfig{{std::int32_t(draw() % 3 ? draw() % 5000 : draw()),
                                     std::int32_t(draw() % 3 ? draw() % 5000 : draw()), nal(), nal()}};
        case msg::VideoFrame::tag:
            return msg::VideoFrame{{std::uint64_t(draw()), bool(draw() % 2), nal()}};
        case msg::Icon::tag:
            // The fixed size claims 1.6 billion pixels, or 6.4 GB at four bytes each, so that half
            // the icons are sure to be huge whatever the random sizes are.
            return msg::Icon{text(), draw() % 2 ? claimingPng(draw(), draw()) : claimingPng(40000, 40000)};
        case msg::Cursor::tag:
            return msg::Cursor{draw() % 2 ? claimingPng(draw(), draw()) : randomBytes(4000), absurdFloat(),
                               absurdFloat(), absurdFloat(), absurdFloat()};
        case msg::WindowRect::tag:
            return msg::WindowRect{{absurdFloat(), absurdFloat(), absurdFloat(), absurdFloat()}};
        case msg::Viewport::tag:
            return msg::Viewport{absurdFloat(), absurdFloat()};
        case msg::Tap::tag:
            return msg::Tap{{absurdFloat(), absurdFloat()}};
        default:
            break;
    }
    // The other cases have fixed fields and texts: a random body that reads is a message.
    for (int attempt = 0; attempt < bodyTries; ++attempt) {
        Bytes payload = randomBytes(2000);
        // decode expects the tag as the first byte, so it goes in front of the random body.
        payload.insert(payload.begin(), tag);
        if (auto message = Message::decode(payload)) {
            // A random 32-bit id would almost never name a listed window, so half of these
            // messages get the aimed one. With aimedAt_ at 0 the draw is skipped, so the same seed
            // yields another sequence than with a target.
            if (aimedAt_ != 0 && draw() % 2) {
                if (message->is<msg::SelectWindow>()) return msg::SelectWindow{aimedAt_};
                if (message->is<msg::ReleaseWindow>()) return msg::ReleaseWindow{aimedAt_};
            }
            return *message;
        }
    }
    return msg::RequestWindowList{};
}

Message HostileMessages::wellFormed() {
    for (;;) {
        // Gives 1 to lastTag; 0 is left for malformed(). At least one of these tags must be
        // outside spared_, or the loop never ends.
        auto tag = std::uint8_t(1 + draw() % Message::lastTag);
        if (!spared_.contains(tag)) return ofCase(tag);
    }
}

Bytes HostileMessages::malformed() {
    Bytes payload;
    // Values 2 and 3 both reach the default, so half the payloads are damaged messages and a
    // quarter each have an unknown tag or nothing.
    switch (draw() % 4) {
        case 0:  // An unknown tag.
            payload = randomBytes(1000);
            // The tag is 0 or one of the 200 above lastTag. That range fits in a byte only while
            // lastTag is at most 55; past that the cast would wrap round to known tags.
            payload.insert(payload.begin(),
                           std::uint8_t(draw() % 2 ? 0 : Message::lastTag + 1 + draw() % 200));
            break;
        case 1:  // An empty payload.
            break;
        default: {  // A good message cut short, or with bits flipped, its tag kept.
            payload = wellFormed().encoded();
            if (draw() % 2 && payload.size() > 1) {
                // Keeps 1 to size - 1 bytes: a payload of 10 is cut to between 1 and 9, so the tag
                // stays and at least one byte goes.
                payload.resize(1 + draw() % (payload.size() - 1));
            } else {
                // Index 0 is never picked, which keeps the tag. A payload of only a tag has
                // nothing to cut or flip and passes unchanged.
                for (int flips = 1 + int(draw() % 8); flips > 0 && payload.size() > 1; --flips)
                    payload[1 + draw() % (payload.size() - 1)] ^= std::uint8_t(1u << (draw() % 8));
            }
        }
    }
    Bytes frame;
    ByteWriter out(frame);
    // Measured after the damage, so the prefix matches what follows; an empty payload goes out as
    // a length of 0 alone.
    out.u32(std::uint32_t(payload.size()));
    out.bytes(payload);
    return frame;
}

Bytes HostileMessages::next() {
    // Every choice comes from the one generator, so an added or removed draw() anywhere changes
    // the later frames of a seed.
    return draw() % 2 ? wellFormed().framed() : malformed();
}

}  // namespace mirl::desktop
