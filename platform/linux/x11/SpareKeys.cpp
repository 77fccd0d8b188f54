#include "platform/linux/x11/SpareKeys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <mutex>

namespace mirl::platform::x11 {

namespace {

/// Symbols written for each key: the first level and the Shift level.
constexpr std::size_t symbolsPerKey = 2;

/// Xlib's default handler ends the process on any X error; this one lets the call fail instead.
int ignoreError(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

void SpareKeys::Closer::operator()(_XDisplay* display) const {
    XCloseDisplay(display);
}

SpareKeys::SpareKeys(const std::string& display, std::vector<Keycode> emptyKeys)
    : keys_(std::move(emptyKeys)) {
    static std::once_flag handler;
    std::call_once(handler, [] { XSetErrorHandler(ignoreError); });
    display_.reset(XOpenDisplay(display.empty() ? nullptr : display.c_str()));
    if (keys_.size() > maximumKeys) keys_.resize(maximumKeys);
    std::ranges::sort(keys_);
}

SpareKeys::~SpareKeys() {
    if (isMapped()) restore();
}

bool SpareKeys::map(const std::vector<char32_t>& characters) {
    if (characters.size() > capacity()) return false;
    std::vector<std::uint32_t> symbols(symbolsPerKey * keys_.size(), NoSymbol);
    for (std::size_t i = 0; i < characters.size(); ++i) symbols[i] = xkb_utf32_to_keysym(characters[i]);
    batch_ = characters;
    return write(symbols);
}

std::optional<KeyStroke> SpareKeys::strokeFor(char32_t character) const {
    auto found = std::ranges::find(batch_, character);
    if (found == batch_.end()) return std::nullopt;
    auto index = static_cast<std::size_t>(found - batch_.begin());
    return KeyStroke{keys_[index / symbolsPerKey], index % symbolsPerKey == 1};
}

bool SpareKeys::restore() {
    batch_.clear();
    return write(std::vector<std::uint32_t>(symbolsPerKey * keys_.size(), NoSymbol));
}

bool SpareKeys::write(const std::vector<std::uint32_t>& symbols) {
    if (!display_ || keys_.empty()) return false;
    XkbDescPtr xkb = XkbGetMap(display_.get(), XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
    if (!xkb) return false;
    bool changed = true;
    XkbMapChangesRec changes{};
    for (std::size_t i = 0; i < keys_.size() && changed; ++i) {
        const std::uint32_t* pair = symbols.data() + symbolsPerKey * i;
        bool empty = pair[0] == NoSymbol && pair[1] == NoSymbol;
        // Two levels, the second with Shift, whatever the case of the characters.
        int types[] = {XkbTwoLevelIndex};
        changed =
            XkbChangeTypesOfKey(xkb, keys_[i], empty ? 0 : 1, XkbGroup1Mask, types, &changes) == Success;
        if (changed && !empty) {
            KeySym* written = XkbKeySymsPtr(xkb, keys_[i]);
            written[0] = pair[0];
            written[1] = pair[1] == NoSymbol ? pair[0] : pair[1];
        }
    }
    // Only the keys from the first lent one to the last go to the server, each as it is now but ours.
    changes.changed |= XkbKeySymsMask;
    changes.first_key_sym = keys_.front();
    changes.num_key_syms = static_cast<unsigned char>(keys_.back() - keys_.front() + 1);
    changed = changed && XkbChangeMap(display_.get(), xkb, &changes) == True;
    XSync(display_.get(), False);
    XkbFreeKeyboard(xkb, 0, True);
    return changed;
}

}  // namespace mirl::platform::x11
