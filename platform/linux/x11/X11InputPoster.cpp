#include "platform/linux/x11/X11InputPoster.h"

#include <xcb/res.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <cstring>
#include <utility>

#include "kit/wire/KeyCodes.h"

namespace mirl::platform::x11 {

namespace {

/// The keys that the modifiers hold, in the order of the poster's held keys.
constexpr std::array<std::pair<KeyModifiers, xkb_keysym_t>, 4> modifierKeys = {{
    {KeyModifiers::command, XKB_KEY_Control_L},
    {KeyModifiers::control, XKB_KEY_Super_L},
    {KeyModifiers::option, XKB_KEY_Alt_L},
    {KeyModifiers::shift, XKB_KEY_Shift_L},
}};

/// Where the letters and digits sit on a US keyboard, for `keyFor` when the layout has none of them.
constexpr std::string_view usLetters[] = {
    "AC01", "AB05", "AB03", "AC03", "AD03", "AC04", "AC05", "AC06", "AD08", "AC07", "AC08", "AC09", "AB07",
    "AB06", "AD09", "AD10", "AD01", "AD04", "AC02", "AD05", "AD07", "AB04", "AD02", "AB02", "AD06", "AB01"};
constexpr std::string_view usDigits[] = {"AE10", "AE01", "AE02", "AE03", "AE04",
                                         "AE05", "AE06", "AE07", "AE08", "AE09"};

std::optional<std::string_view> usKeyName(char32_t character) {
    if (character >= U'a' && character <= U'z') return usLetters[character - U'a'];
    if (character >= U'A' && character <= U'Z') return usLetters[character - U'A'];
    if (character >= U'0' && character <= U'9') return usDigits[character - U'0'];
    return std::nullopt;
}

/// Whether the server takes posted input that can be told from the person's: XTEST, XInput 2, and not
/// XWayland. None of it changes while the connection lasts.
bool serverTakesInput(xcb_connection_t* c) {
    const auto* xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (!xtest || !xtest->present) return false;
    Reply<xcb_input_xi_query_version_reply_t> xinput{
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr)};
    if (!xinput || xinput->major_version < 2) return false;
    constexpr std::string_view xwayland = "XWAYLAND";
    Reply<xcb_query_extension_reply_t> wayland{
        xcb_query_extension_reply(c, xcb_query_extension(c, xwayland.size(), xwayland.data()), nullptr)};
    return wayland && !wayland->present;
}

}  // namespace

X11InputPoster::X11InputPoster(std::shared_ptr<XcbConnection> connection, const std::string& display)
    : x_(std::move(connection)), display_(display), ping_(display), keymaps_(display) {
    hasKeyboardMap_ = Keymap::setUp(x_->get());
    // Asked once: the panel asks every second, from another thread than the posting.
    allowed_ = hasKeyboardMap_ && serverTakesInput(x_->get());
}

X11InputPoster::~X11InputPoster() {
    std::scoped_lock hold(lock_);
    releaseEverything();
}

bool X11InputPoster::isAllowed() {
    return allowed_;
}

void X11InputPoster::fake(std::uint8_t type, std::uint8_t detail, std::int16_t x, std::int16_t y) const {
    xcb_test_fake_input(x_->get(), type, detail, XCB_CURRENT_TIME, x_->root(), x, y, XCB_NONE);
}
void X11InputPoster::press(Keycode key) const {
    fake(XCB_KEY_PRESS, key);
}
void X11InputPoster::release(Keycode key) const {
    fake(XCB_KEY_RELEASE, key);
}

void X11InputPoster::strike(KeyStroke stroke, Keycode shift) const {
    if (stroke.shifted) press(shift);
    press(stroke.keycode);
    release(stroke.keycode);
    if (stroke.shifted) release(shift);
}

void X11InputPoster::sync() const {
    Reply<xcb_get_input_focus_reply_t> answer{
        xcb_get_input_focus_reply(x_->get(), xcb_get_input_focus(x_->get()), nullptr)};
}

void X11InputPoster::holdModifiers(const Keymap& keymap, KeyModifiers modifiers) {
    for (std::size_t i = 0; i < modifierKeys.size(); ++i) {
        auto& held = heldModifiers_.at(i);
        bool wanted = modifiers.contains(modifierKeys.at(i).first);
        if (held && !wanted) {
            release(*held);
            held.reset();
        } else if (!held && wanted) {
            held = keymap.keyWithSymbol(modifierKeys.at(i).second);
            if (held) press(*held);
        }
    }
}

void X11InputPoster::setModifiers(KeyModifiers modifiers) {
    std::scoped_lock hold(lock_);
    auto keymap = keymaps_.current(x_->get());
    if (!keymap) return;
    holdModifiers(*keymap, modifiers);
    sync();
}

bool X11InputPoster::tapKey(std::uint16_t wireCode, KeyModifiers modifiers) {
    std::scoped_lock hold(lock_);
    auto name = KeyCodes::xkbName(wireCode);
    auto keymap = keymaps_.current(x_->get());
    if (!name || !keymap) return false;
    auto key = keymap->keyNamed(*name);
    if (!key) return false;
    holdModifiers(*keymap, modifiers);
    press(*key);
    release(*key);
    holdModifiers(*keymap, {});
    sync();
    return true;
}

std::optional<std::uint16_t> X11InputPoster::keyFor(std::string_view character) {
    std::scoped_lock hold(lock_);
    auto points = codePoints(character);
    auto keymap = keymaps_.current(x_->get());
    auto state = keymap ? keymap->state(x_->get()) : std::nullopt;
    if (points.size() != 1 || !state) return std::nullopt;
    std::optional<std::string_view> name;
    if (auto key = keymap->unshiftedKeyFor(points[0], state->group)) name = keymap->nameOf(*key);
    if (!name) name = usKeyName(points[0]);
    if (!name) return std::nullopt;
    return KeyCodes::wireCode(*name);
}

std::optional<std::int32_t> X11InputPoster::focusOwner() {
    std::scoped_lock hold(lock_);
    auto focus = x_->reply(xcb_get_input_focus_reply, xcb_get_input_focus(x_->get()));
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
        focus->focus == x_->root())
        return std::nullopt;
    xcb_res_client_id_spec_t spec{focus->focus, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    auto owner = x_->reply(xcb_res_query_client_ids_reply, xcb_res_query_client_ids(x_->get(), 1, &spec));
    return owner ? pidOf(*owner) : std::nullopt;
}

void X11InputPoster::releaseEverything() {
    for (std::size_t i = 0; i < heldButtons_.size(); ++i) {
        if (std::exchange(heldButtons_.at(i), false))
            fake(XCB_BUTTON_RELEASE, i == 0 ? leftButton : rightButton);
    }
    for (auto& held : heldModifiers_) {
        if (held) release(*held);
        held.reset();
    }
    scrollX_ = scrollY_ = 0;
    if (spareKeys_ && (!spareKeys_->isMapped() || spareKeys_->restore())) spareKeys_.reset();
    sync();
}

void X11InputPoster::releaseAll() {
    std::scoped_lock hold(lock_);
    releaseEverything();
}

}  // namespace mirl::platform::x11
