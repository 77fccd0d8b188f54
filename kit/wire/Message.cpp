#include "kit/wire/Message.h"

#include <array>
#include <utility>

#include "kit/wire/Json.h"

namespace mirl {
namespace {

template <class E>
concept WireEnum = std::is_same_v<E, mirl::Scroll::Phase> || std::is_same_v<E, SpecialKey>;

/// Writes a case's fields in wire order.
class Encoder {
  public:
    explicit Encoder(Bytes& out) : w_(out) {}

    void operator()(std::uint8_t v) { w_.u8(v); }
    void operator()(std::uint16_t v) { w_.u16(v); }
    void operator()(std::uint32_t v) { w_.u32(v); }
    void operator()(std::uint64_t v) { w_.u64(v); }
    void operator()(std::int32_t v) { w_.i32(v); }
    void operator()(float v) { w_.f32(v); }
    void operator()(bool v) { w_.boolean(v); }
    void operator()(KeyModifiers v) { w_.u8(v.raw()); }
    template <WireEnum E>
    void operator()(E v) {
        w_.u8(static_cast<std::uint8_t>(v));
    }

    void rest(const Bytes& v) { w_.bytes(v); }
    void rest(const Text& v) { text(v); }
    void counted(const Bytes& v) {
        w_.u32(static_cast<std::uint32_t>(v.size()));
        w_.bytes(v);
    }
    void counted(const Text& v) {
        if (isValidUtf8(v)) {
            w_.u32(static_cast<std::uint32_t>(v.size()));
            w_.text(v);
        } else {
            auto valid = validUtf8(v);
            w_.u32(static_cast<std::uint32_t>(valid.size()));
            w_.text(valid);
        }
    }
    void widened(std::uint16_t v) { w_.u32(v); }
    template <class T>
    void json(const T& v) {
        w_.text(json::write(v));
    }
    void caret(const CaretStatus& c) {
        w_.u8(static_cast<std::uint8_t>(c.target));
        if (c.top) {
            w_.f32(c.top->x);
            w_.f32(c.top->y);
            w_.f32(c.height);
        }
    }
    void modifiersTail(KeyModifiers m) {
        if (!m.isEmpty()) w_.u8(m.raw());
    }
    void pointTail(const std::optional<NormalizedPoint>& p) {
        if (p) {
            w_.f32(p->x);
            w_.f32(p->y);
        }
    }

  private:
    void text(const Text& v) {
        if (isValidUtf8(v)) {
            w_.text(v);
        } else {
            w_.text(validUtf8(v));
        }
    }
    ByteWriter w_;
};

/// Reads a case's fields in wire order; the first failure sticks and later reads do nothing.
class Decoder {
  public:
    explicit Decoder(ByteView body) : r_(body) {}

    template <class T>
        requires std::is_arithmetic_v<T>
    void operator()(T& v) {
        if (failed()) return;
        std::optional<T> got;
        if constexpr (std::is_same_v<T, bool>)
            got = r_.boolean();
        else if constexpr (std::is_same_v<T, float>)
            got = r_.f32();
        else if constexpr (std::is_same_v<T, std::int32_t>)
            got = r_.i32();
        else if constexpr (std::is_same_v<T, std::uint8_t>)
            got = r_.u8();
        else if constexpr (std::is_same_v<T, std::uint16_t>)
            got = r_.u16();
        else if constexpr (std::is_same_v<T, std::uint32_t>)
            got = r_.u32();
        else
            got = r_.u64();
        if (got)
            v = *got;
        else
            truncate();
    }
    void operator()(KeyModifiers& v) {
        std::uint8_t raw = 0;
        (*this)(raw);
        v = KeyModifiers(raw);
    }
    void operator()(mirl::Scroll::Phase& v) { enumeration(v, mirl::Scroll::phaseFromRaw); }
    void operator()(SpecialKey& v) { enumeration(v, specialKeyFromRaw); }

    void rest(Bytes& v) {
        if (failed()) return;
        auto bytes = r_.rest();
        v.assign(bytes.begin(), bytes.end());
    }
    void rest(Text& v) {
        if (!failed()) v = validUtf8(r_.rest());
    }
    void counted(Bytes& v) {
        if (auto bytes = countedBytes()) v.assign(bytes->begin(), bytes->end());
    }
    void counted(Text& v) {
        if (auto bytes = countedBytes()) v = validUtf8(*bytes);
    }
    void widened(std::uint16_t& v) {
        std::uint32_t wide = 0;
        (*this)(wide);
        v = static_cast<std::uint16_t>(std::min<std::uint32_t>(wide, 0xFFFF));
    }
    template <class T>
    void json(T& v) {
        if (failed()) return;
        auto read = json::read<T>(asText(r_.rest()));
        if (read)
            v = std::move(*read);
        else
            error_ = Message::DecodeError{Message::DecodeError::Kind::json, 0, read.error().what};
    }
    void caret(CaretStatus& c) {
        std::uint8_t raw = 0;
        (*this)(raw);
        if (failed()) return;
        auto target = typingTargetFromRaw(raw);
        if (!target) return truncate();
        c.target = *target;
        if (r_.remaining() >= 12) {
            NormalizedPoint top;
            (*this)(top.x);
            (*this)(top.y);
            (*this)(c.height);
            c.top = top;
        } else {
            c.top.reset();
            c.height = 0;
        }
    }
    void modifiersTail(KeyModifiers& m) {
        if (failed()) return;
        auto raw = r_.u8();
        m = KeyModifiers(raw.value_or(0));
    }
    void pointTail(std::optional<NormalizedPoint>& p) {
        if (failed()) return;
        if (r_.remaining() < 8) {
            p.reset();
            return;
        }
        NormalizedPoint point;
        (*this)(point.x);
        (*this)(point.y);
        p = point;
    }

    bool failed() const { return error_.has_value(); }
    const std::optional<Message::DecodeError>& error() const { return error_; }

  private:
    template <class E, class Parse>
    void enumeration(E& v, Parse parse) {
        std::uint8_t raw = 0;
        (*this)(raw);
        if (failed()) return;
        if (auto e = parse(raw))
            v = *e;
        else
            truncate();
    }
    std::optional<ByteView> countedBytes() {
        std::uint32_t count = 0;
        (*this)(count);
        if (failed()) return std::nullopt;
        auto bytes = r_.take(count);
        if (!bytes) truncate();
        return bytes;
    }
    void truncate() { error_ = Message::DecodeError{Message::DecodeError::Kind::truncated, 0, {}}; }

    ByteReader r_;
    std::optional<Message::DecodeError> error_;
};

using DecodeFn = std::expected<Message, Message::DecodeError> (*)(ByteView);

template <std::size_t Index>
std::expected<Message, Message::DecodeError> decodeCase(ByteView body) {
    using Case = std::variant_alternative_t<Index, Message::Cases>;
    static_assert(Case::tag == Index + 1, "cases are listed in tag order");
    Case c{};
    Decoder decoder(body);
    c.fields(decoder);
    if (const auto& error = decoder.error()) return std::unexpected(*error);
    return Message(std::move(c));
}

template <std::size_t... I>
constexpr std::array<DecodeFn, sizeof...(I)> makeDecoders(std::index_sequence<I...>) {
    return {&decodeCase<I>...};
}
constexpr auto decoders = makeDecoders(std::make_index_sequence<std::variant_size_v<Message::Cases>>{});

constexpr std::array<const char*, 54> names = {"hello",
                                               "requestWindowList",
                                               "windowList",
                                               "selectWindow",
                                               "videoConfig",
                                               "videoFrame",
                                               "tap",
                                               "requestKeyframe",
                                               "error",
                                               "stopStream",
                                               "scroll",
                                               "appList",
                                               "openApp",
                                               "windowOpened",
                                               "viewport",
                                               "sidebarAvailable",
                                               "toggleSidebar",
                                               "typeText",
                                               "pressKey",
                                               "shortcut",
                                               "textFieldTapped",
                                               "typing",
                                               "caret",
                                               "releaseWindow",
                                               "requestIcon",
                                               "icon",
                                               "windowRect",
                                               "terminalList",
                                               "showTerminal",
                                               "hideTerminal",
                                               "terminalShown",
                                               "terminalOutput",
                                               "terminalInput",
                                               "resizeTerminal",
                                               "closeTerminal",
                                               "terminalClosed",
                                               "received",
                                               "awayStatus",
                                               "ping",
                                               "replaced",
                                               "tabList",
                                               "setTab",
                                               "sharingOff",
                                               "requestInstalledApps",
                                               "installedApps",
                                               "setPrivacy",
                                               "privacyState",
                                               "takenBack",
                                               "drag",
                                               "click",
                                               "key",
                                               "hover",
                                               "cursor",
                                               "wheel"};

}  // namespace

static_assert(std::variant_size_v<Message::Cases> == Message::lastTag);

std::expected<Message, Message::DecodeError> Message::decode(ByteView payload) {
    if (payload.empty()) return std::unexpected(DecodeError{DecodeError::Kind::empty, 0, {}});
    std::uint8_t tag = payload[0];
    if (tag == 0 || tag > lastTag)
        return std::unexpected(DecodeError{DecodeError::Kind::unknownType, tag, {}});
    return decoders[tag - 1](payload.subspan(1));
}

namespace {

void appendPayload(const Message::Cases& value, Bytes& out) {
    out.push_back(static_cast<std::uint8_t>(value.index() + 1));
    Encoder encoder(out);
    // The encoder only reads: `fields` is shared with the decoder, so it takes its case by reference.
    std::visit([&](const auto& c) { const_cast<std::remove_cvref_t<decltype(c)>&>(c).fields(encoder); },
               value);
}

}  // namespace

Bytes Message::encoded() const {
    Bytes out;
    appendPayload(value_, out);
    return out;
}

Bytes Message::framed() const {
    Bytes out(4);
    appendPayload(value_, out);
    auto length = static_cast<std::uint32_t>(out.size() - 4);
    for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    return out;
}

const char* Message::name() const {
    return names[value_.index()];
}

}  // namespace mirl
