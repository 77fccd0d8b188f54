/*
 * Gives each protocol message a struct of its own and wraps them in `Message`, a variant that
 * holds one of them. A sender builds a case, lets it convert to a `Message` and calls `encoded` or
 * `framed`; a receiver passes a payload to `decode` and then asks `is` or `as` for the case it can
 * handle. The calls that a case's `fields` makes on `io`, in their order, are the layout of its
 * body. A tag is stated twice, as the struct's `tag` and as the position in `Cases`, from which
 * `tag()` computes it, so the two must stay in step.
 */
#pragma once
// The 54 messages that a host and its client exchange, and their byte form.
//
// Each message travels as one frame payload: a tag byte (1 to 54, the case's place in `Message::Cases`)
// and a body. Fixed fields are big-endian; texts, byte strings and JSON run to the end of the payload.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kit/base/Bytes.h"
#include "kit/base/Text.h"
#include "kit/wire/AwayStatus.h"
#include "kit/wire/Input.h"
#include "kit/wire/Records.h"
#include "kit/wire/TerminalRecords.h"

namespace mirl {

/// The cases. Each states its tag and lists its fields in wire order in `fields`, which serves both
/// the encoder and the decoder.
namespace msg {

// clang-format off
struct Hello               { static constexpr std::uint8_t tag = 1;  mirl::Hello hello;                   void fields(auto& io) { io.json(hello); } bool operator==(const Hello&) const = default; };
// With no calls on `io` the body is empty, and the payload is the tag byte alone. Framed, this
// message is 00 00 00 01 02: a length of 1, then the tag 2.
struct RequestWindowList   { static constexpr std::uint8_t tag = 2;                                       void fields(auto&) {} bool operator==(const RequestWindowList&) const = default; };
struct WindowList          { static constexpr std::uint8_t tag = 3;  std::vector<WindowInfo> windows;     void fields(auto& io) { io.json(windows); } bool operator==(const WindowList&) const = default; };
// A window ID of 258 gives the payload 04 00 00 01 02: the tag, then four big-endian bytes.
struct SelectWindow        { static constexpr std::uint8_t tag = 4;  std::uint32_t windowID = 0;          void fields(auto& io) { io(windowID); } bool operator==(const SelectWindow&) const = default; };
// Two byte strings follow each other, so both are `counted`. With `rest`, the first would take
// everything up to the payload's end and leave nothing for `pps`.
struct VideoConfig         { static constexpr std::uint8_t tag = 5;  mirl::VideoConfig config;            void fields(auto& io) { io(config.width); io(config.height); io.counted(config.sps); io.counted(config.pps); } bool operator==(const VideoConfig&) const = default; };
// `avcc` has no length of its own and ends where the payload ends, so it must stay last. The
// lengths inside it separate NAL units and do not delimit the field.
struct VideoFrame          { static constexpr std::uint8_t tag = 6;  mirl::VideoFrame frame;              void fields(auto& io) { io(frame.ptsMicros); io(frame.isKeyframe); io.rest(frame.avcc); } bool operator==(const VideoFrame&) const = default; };
struct Tap                 { static constexpr std::uint8_t tag = 7;  NormalizedPoint point;               void fields(auto& io) { io(point.x); io(point.y); } bool operator==(const Tap&) const = default; };
struct RequestKeyframe     { static constexpr std::uint8_t tag = 8;                                       void fields(auto&) {} bool operator==(const RequestKeyframe&) const = default; };
struct Error               { static constexpr std::uint8_t tag = 9;  Text text;                           void fields(auto& io) { io.rest(text); } bool operator==(const Error&) const = default; };
struct StopStream          { static constexpr std::uint8_t tag = 10;                                      void fields(auto&) {} bool operator==(const StopStream&) const = default; };
// `mirl::Scroll` has to be qualified: inside this struct the bare name means the struct itself,
// which cannot be its own member. The same holds for the other cases that share a name with their
// record. The phase is an enumeration with the values 1 to 3, and decoding reports one out of
// range as `truncated`.
struct Scroll              { static constexpr std::uint8_t tag = 11; mirl::Scroll scroll;                 void fields(auto& io) { io(scroll.phase); io(scroll.at.x); io(scroll.at.y); io(scroll.dx); io(scroll.dy); } bool operator==(const Scroll&) const = default; };
struct AppList             { static constexpr std::uint8_t tag = 12; std::vector<AppInfo> apps;          void fields(auto& io) { io.json(apps); } bool operator==(const AppList&) const = default; };
struct OpenApp             { static constexpr std::uint8_t tag = 13; Text bundleID;                       void fields(auto& io) { io.rest(bundleID); } bool operator==(const OpenApp&) const = default; };
struct WindowOpened        { static constexpr std::uint8_t tag = 14; WindowInfo window;                   void fields(auto& io) { io.json(window); } bool operator==(const WindowOpened&) const = default; };
struct Viewport            { static constexpr std::uint8_t tag = 15; float width = 0; float height = 0;   void fields(auto& io) { io(width); io(height); } bool operator==(const Viewport&) const = default; };
struct SidebarAvailable    { static constexpr std::uint8_t tag = 16; bool isAvailable = false;            void fields(auto& io) { io(isAvailable); } bool operator==(const SidebarAvailable&) const = default; };
struct ToggleSidebar       { static constexpr std::uint8_t tag = 17;                                      void fields(auto&) {} bool operator==(const ToggleSidebar&) const = default; };
// The fixed count goes first because the text runs to the end. Deleting 3 and inserting nothing
// gives the payload 12 00 03, and one message can delete at most 65535.
struct TypeText            { static constexpr std::uint8_t tag = 18; std::uint16_t deleting = 0; Text inserting; void fields(auto& io) { io(deleting); io.rest(inserting); } bool operator==(const TypeText&) const = default; };
// The initial key only gives a fresh object a defined value before `fields` reads into it. The
// underscore is there because `return` is a keyword.
struct PressKey            { static constexpr std::uint8_t tag = 19; SpecialKey key = SpecialKey::return_; KeyModifiers modifiers; void fields(auto& io) { io(key); io(modifiers); } bool operator==(const PressKey&) const = default; };
// Wire order is the reverse of member order: `key` runs to the payload's end, so the modifiers
// must come before it. Brace initialisation still takes the key first.
struct Shortcut            { static constexpr std::uint8_t tag = 20; Text key; KeyModifiers modifiers;    void fields(auto& io) { io(modifiers); io.rest(key); } bool operator==(const Shortcut&) const = default; };
struct TextFieldTapped     { static constexpr std::uint8_t tag = 21;                                      void fields(auto&) {} bool operator==(const TextFieldTapped&) const = default; };
struct Typing              { static constexpr std::uint8_t tag = 22; bool isTyping = false;               void fields(auto& io) { io(isTyping); } bool operator==(const Typing&) const = default; };
// The status has its own call on `io` instead of going as JSON, so an `io` type used with this
// case must provide `caret`.
struct Caret               { static constexpr std::uint8_t tag = 23; CaretStatus status;                  void fields(auto& io) { io.caret(status); } bool operator==(const Caret&) const = default; };
struct ReleaseWindow       { static constexpr std::uint8_t tag = 24; std::uint32_t windowID = 0;          void fields(auto& io) { io(windowID); } bool operator==(const ReleaseWindow&) const = default; };
struct RequestIcon         { static constexpr std::uint8_t tag = 25; Text bundleID;                       void fields(auto& io) { io.rest(bundleID); } bool operator==(const RequestIcon&) const = default; };
// The ID is `counted` here because the picture follows it. In `RequestIcon` the same ID is the
// last field and can use `rest`.
struct Icon                { static constexpr std::uint8_t tag = 26; Text bundleID; Bytes png;            void fields(auto& io) { io.counted(bundleID); io.rest(png); } bool operator==(const Icon&) const = default; };
struct WindowRect          { static constexpr std::uint8_t tag = 27; PictureRect rect;                    void fields(auto& io) { io(rect.x); io(rect.y); io(rect.width); io(rect.height); } bool operator==(const WindowRect&) const = default; };
struct TerminalList        { static constexpr std::uint8_t tag = 28; mirl::TerminalList list;             void fields(auto& io) { io.json(list); } bool operator==(const TerminalList&) const = default; };
// The size goes through `io.widened`, not through the plain call that the 16-bit
// `TypeText::deleting` uses. `ResizeTerminal` does the same, and a change to the call changes the
// layout for the peer.
struct ShowTerminal        { static constexpr std::uint8_t tag = 29; std::uint32_t id = 0; std::uint64_t have = 0; std::uint16_t columns = 0; std::uint16_t rows = 0; void fields(auto& io) { io(id); io(have); io.widened(columns); io.widened(rows); } bool operator==(const ShowTerminal&) const = default; };
struct HideTerminal        { static constexpr std::uint8_t tag = 30;                                      void fields(auto&) {} bool operator==(const HideTerminal&) const = default; };
// `position` and `live` have the same type, so swapping their calls would still compile and
// round-trip within one build, while a peer with the other order would read each value as the
// other.
struct TerminalShown       { static constexpr std::uint8_t tag = 31; std::uint32_t id = 0; std::uint64_t position = 0; std::uint64_t live = 0; void fields(auto& io) { io(id); io(position); io(live); } bool operator==(const TerminalShown&) const = default; };
// The data is raw `Bytes`, so a chunk need not end on a character boundary. The ID comes first
// because the data has no length.
struct TerminalOutput      { static constexpr std::uint8_t tag = 32; std::uint32_t id = 0; Bytes data;   void fields(auto& io) { io(id); io.rest(data); } bool operator==(const TerminalOutput&) const = default; };
struct TerminalInput       { static constexpr std::uint8_t tag = 33; std::uint32_t id = 0; Bytes data;   void fields(auto& io) { io(id); io.rest(data); } bool operator==(const TerminalInput&) const = default; };
struct ResizeTerminal      { static constexpr std::uint8_t tag = 34; std::uint32_t id = 0; std::uint16_t columns = 0; std::uint16_t rows = 0; void fields(auto& io) { io(id); io.widened(columns); io.widened(rows); } bool operator==(const ResizeTerminal&) const = default; };
struct CloseTerminal       { static constexpr std::uint8_t tag = 35; std::uint32_t id = 0;                void fields(auto& io) { io(id); } bool operator==(const CloseTerminal&) const = default; };
struct TerminalClosed      { static constexpr std::uint8_t tag = 36; std::uint32_t id = 0;                void fields(auto& io) { io(id); } bool operator==(const TerminalClosed&) const = default; };
struct Received            { static constexpr std::uint8_t tag = 37; std::uint64_t total = 0;             void fields(auto& io) { io(total); } bool operator==(const Received&) const = default; };
struct AwayStatus          { static constexpr std::uint8_t tag = 38; mirl::AwayStatus status;             void fields(auto& io) { io.json(status); } bool operator==(const AwayStatus&) const = default; };
struct Ping                { static constexpr std::uint8_t tag = 39; std::uint32_t id = 0;                void fields(auto& io) { io(id); } bool operator==(const Ping&) const = default; };
struct Replaced            { static constexpr std::uint8_t tag = 40; Text by;                             void fields(auto& io) { io.rest(by); } bool operator==(const Replaced&) const = default; };
struct TabList             { static constexpr std::uint8_t tag = 41; std::vector<AppInfo> apps;          void fields(auto& io) { io.json(apps); } bool operator==(const TabList&) const = default; };
// The flag is written before the ID, although it is declared after it, because the ID takes the
// rest of the payload.
struct SetTab              { static constexpr std::uint8_t tag = 42; Text bundleID; bool isOn = false;   void fields(auto& io) { io(isOn); io.rest(bundleID); } bool operator==(const SetTab&) const = default; };
struct SharingOff          { static constexpr std::uint8_t tag = 43;                                      void fields(auto&) {} bool operator==(const SharingOff&) const = default; };
struct RequestInstalledApps{ static constexpr std::uint8_t tag = 44;                                      void fields(auto&) {} bool operator==(const RequestInstalledApps&) const = default; };
struct InstalledApps       { static constexpr std::uint8_t tag = 45; std::vector<AppInfo> apps;          void fields(auto& io) { io.json(apps); } bool operator==(const InstalledApps&) const = default; };
struct SetPrivacy          { static constexpr std::uint8_t tag = 46; bool isOn = false;                   void fields(auto& io) { io(isOn); } bool operator==(const SetPrivacy&) const = default; };
struct PrivacyState        { static constexpr std::uint8_t tag = 47; mirl::PrivacyState state;            void fields(auto& io) { io.json(state); } bool operator==(const PrivacyState&) const = default; };
struct TakenBack           { static constexpr std::uint8_t tag = 48;                                      void fields(auto&) {} bool operator==(const TakenBack&) const = default; };
// The phase reuses the touch scroll's enumeration, 1 to 3. The modifiers go through
// `modifiersTail`, where `Click` uses the plain call, so the two bodies do not share one ending.
struct Drag                { static constexpr std::uint8_t tag = 49; mirl::Scroll::Phase phase = mirl::Scroll::Phase::began; NormalizedPoint point; KeyModifiers modifiers; void fields(auto& io) { io(phase); io(point.x); io(point.y); io.modifiersTail(modifiers); } bool operator==(const Drag&) const = default; };
struct Click               { static constexpr std::uint8_t tag = 50; NormalizedPoint point; std::uint8_t button = 0; std::uint8_t count = 0; KeyModifiers modifiers; void fields(auto& io) { io(point.x); io(point.y); io(button); io(count); io(modifiers); } bool operator==(const Click&) const = default; };
struct Key                 { static constexpr std::uint8_t tag = 51; std::uint16_t code = 0; KeyModifiers modifiers; void fields(auto& io) { io(code); io(modifiers); } bool operator==(const Key&) const = default; };
// An absent point differs from a point at (0, 0), which is the picture's top-left corner, so test
// the optional before using it.
struct Hover               { static constexpr std::uint8_t tag = 52; std::optional<NormalizedPoint> point; void fields(auto& io) { io.pointTail(point); } bool operator==(const Hover&) const = default; };
// `png` is declared first but written last, since it runs to the end. Brace initialisation follows
// the declaration, the wire follows `fields`.
struct Cursor              { static constexpr std::uint8_t tag = 53; Bytes png; float width = 0; float height = 0; float hotX = 0; float hotY = 0; void fields(auto& io) { io(width); io(height); io(hotX); io(hotY); io.rest(png); } bool operator==(const Cursor&) const = default; };
// `phase` and `momentum` are plain bytes holding bits, not enumerations, so 0 and combined bits
// are representable, unlike in `Scroll`. `inLines` comes last although it decides the unit of `dx`
// and `dy`, so interpret those only once the whole body is read.
struct Wheel               { static constexpr std::uint8_t tag = 54; WheelStep step;                      void fields(auto& io) { io(step.at.x); io(step.at.y); io(step.dx); io(step.dy); io(step.phase); io(step.momentum); io(step.inLines); } bool operator==(const Wheel&) const = default; };
// clang-format on

}  // namespace msg

// Holds one case by value. There is no default constructor, so a message starts out with a case
// that its maker chose.
class Message {
  public:
    using Cases =
        std::variant<msg::Hello, msg::RequestWindowList, msg::WindowList, msg::SelectWindow, msg::VideoConfig,
                     msg::VideoFrame, msg::Tap, msg::RequestKeyframe, msg::Error, msg::StopStream,
                     msg::Scroll, msg::AppList, msg::OpenApp, msg::WindowOpened, msg::Viewport,
                     msg::SidebarAvailable, msg::ToggleSidebar, msg::TypeText, msg::PressKey, msg::Shortcut,
                     msg::TextFieldTapped, msg::Typing, msg::Caret, msg::ReleaseWindow, msg::RequestIcon,
                     msg::Icon, msg::WindowRect, msg::TerminalList, msg::ShowTerminal, msg::HideTerminal,
                     msg::TerminalShown, msg::TerminalOutput, msg::TerminalInput, msg::ResizeTerminal,
                     msg::CloseTerminal, msg::TerminalClosed, msg::Received, msg::AwayStatus, msg::Ping,
                     msg::Replaced, msg::TabList, msg::SetTab, msg::SharingOff, msg::RequestInstalledApps,
                     msg::InstalledApps, msg::SetPrivacy, msg::PrivacyState, msg::TakenBack, msg::Drag,
                     msg::Click, msg::Key, msg::Hover, msg::Cursor, msg::Wheel>;
    // Must equal the number of types in `Cases`; nothing here derives it. A new message takes tag
    // 55, goes at the end of `Cases` and raises this to 55. Inserting it earlier would shift the
    // later ones: placed before `Ping`, it would turn that message's `tag()` from 39 into 40.
    static constexpr std::uint8_t lastTag = 54;

    /// Why a payload is not a message.
    struct DecodeError {
        enum class Kind {
            empty,        ///< No bytes at all.
            unknownType,  ///< The tag is 0 or above 54; `tag` holds it.
            truncated,    ///< A field is missing or runs past the end, or an enumeration is out of range.
            json,         ///< The JSON body did not read; `detail` holds the reader's words.
        };
        Kind kind;
        // Means something only for `unknownType`, where 0 can be the byte actually received; for
        // the other kinds it is just the default.
        std::uint8_t tag = 0;
        std::string detail;
        // Ignores `detail`, so two `json` errors with different words are equal. The tag counts
        // only for `unknownType`: tags 0 and 60 make different errors there.
        bool operator==(const DecodeError& o) const {
            return kind == o.kind && (kind != Kind::unknownType || tag == o.tag);
        }
    };

    // Implicit on purpose of use: `Message m = msg::Ping{7};` works without a cast and encodes as
    // 27 00 00 00 07. The constraint removes this constructor for types from which the variant
    // cannot be built.
    template <class Case>
        requires std::is_constructible_v<Cases, Case>
    Message(Case c) : value_(std::move(c)) {}  // NOLINT(google-explicit-constructor)

    // Takes the payload without the frame's length, and returns failures as values. The output of
    // `framed` does not fit here: for payloads below 16 MiB its first byte is 0, which reads as an
    // unknown tag.
    static std::expected<Message, DecodeError> decode(ByteView payload);

    /// The tag byte and the body. Never fails: a record that cannot be written as JSON leaves the
    /// body empty, which the receiver drops.
    Bytes encoded() const;
    /// The frame: the payload's length in 4 big-endian bytes, then the payload.
    Bytes framed() const;

    // The index counts from 0 and tags from 1, so `Hover` at index 51 gives 52. Should a throwing
    // assignment leave the variant without a value, its index is the largest `size_t`, and adding
    // 1 wraps to 0, which is no message's tag.
    std::uint8_t tag() const { return static_cast<std::uint8_t>(value_.index() + 1); }
    // Null when another case is held. The pointer leads into this message, so it must not outlive
    // it or be used after another message is assigned to it.
    template <class Case>
    const Case* as() const {
        return std::get_if<Case>(&value_);
    }
    // Enough for the cases without fields, where the pointer from `as` has nothing more to tell. A
    // type that is not in `Cases` does not compile.
    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value_);
    }
    // For `std::visit`, whose visitor must accept each type in `Cases`, so one without a catch-all
    // stops compiling when a case is added.
    const Cases& cases() const { return value_; }
    /// The case's name as the protocol calls it, for logs.
    const char* name() const;

    // Equal means the same case with equal fields. Floats compare as usual, so a `Tap` with a NaN
    // coordinate does not even equal itself.
    bool operator==(const Message&) const = default;

  private:
    Cases value_;
};

}  // namespace mirl
