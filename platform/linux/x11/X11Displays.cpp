#include "platform/linux/x11/X11Displays.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cmath>

#include "platform/linux/x11/ClientWindows.h"
#include "platform/linux/x11/ExtraScreen.h"
#include "platform/linux/x11/RandrScreens.h"

namespace mirl::platform::x11 {

namespace {

/// Where an EDID block keeps the manufacturer's id, two bytes, most significant first.
constexpr std::size_t edidVendorOffset = 8;
constexpr float fullOutput = 65535;

}  // namespace

X11Displays::X11Displays(std::shared_ptr<XcbConnection> connection, const VirtualDisplaySpec& own)
    : x_(std::move(connection)) {
    known_.emplace_back(own.name, own.vendor);
}

std::optional<Screen> X11Displays::screen(DisplayID display) {
    for (auto& screen : activeScreens(*x_))
        if (screen.output == display) return screen;
    return std::nullopt;
}

std::vector<DisplayID> X11Displays::online() {
    std::vector<DisplayID> ids;
    for (const auto& screen : activeScreens(*x_)) ids.push_back(screen.output);
    return ids;
}

std::optional<DisplayID> X11Displays::mainDisplay() {
    auto screens = activeScreens(*x_);
    if (screens.empty()) return std::nullopt;
    return screens.front().output;
}

std::uint32_t X11Displays::vendor(DisplayID display) {
    auto shown = screen(display);
    if (!shown) return 0;
    {
        std::lock_guard lock(knownLock_);
        for (const auto& [name, vendor] : known_)
            if (!name.empty() && name == shown->modeName) return vendor;
    }
    auto edid = x_->reply(xcb_randr_get_output_property_reply,
                          xcb_randr_get_output_property(x_->get(), display, x_->atom("EDID"), XCB_ATOM_ANY, 0,
                                                        (edidVendorOffset + 2 + 3) / 4, 0, 0));
    if (!edid || edid->format != 8 || edid->num_items < edidVendorOffset + 2) return 0;
    const auto* bytes = xcb_randr_get_output_property_data(edid.get());
    return std::uint32_t{bytes[edidVendorOffset]} << 8 | bytes[edidVendorOffset + 1];
}

bool X11Displays::isActive(DisplayID display) {
    return screen(display).has_value();
}

std::optional<Rect> X11Displays::bounds(DisplayID display) {
    auto shown = screen(display);
    if (!shown || shown->pixels.isEmpty()) return std::nullopt;
    return inPoints(shown->pixels, x_->scale());
}

double X11Displays::pixelsPerPoint(DisplayID) {
    // X11 has one density for all screens.
    return x_->scale();
}

bool X11Displays::canAddVirtual() {
    return !outputsRefused_ && hasSpareOutput(*x_);
}

std::unique_ptr<VirtualDisplay> X11Displays::addVirtual(const VirtualDisplaySpec& spec) {
    if (outputsRefused_) return nullptr;
    {
        std::lock_guard lock(knownLock_);
        if (std::ranges::find(known_, spec.name, &std::pair<std::string, std::uint32_t>::first) ==
            known_.end())
            known_.emplace_back(spec.name, spec.vendor);
    }
    auto added = addExtraScreen(x_, spec);
    if (added.disconnected) outputsRefused_ = true;
    if (added.display) {
        std::lock_guard lock(extraLock_);
        extra_ = added.display.get();
        added.display->onGone = [this, gone = added.display.get()] {
            std::lock_guard held(extraLock_);
            if (extra_ == gone) extra_ = nullptr;
        };
    }
    return std::move(added.display);
}

std::vector<std::uint32_t> X11Displays::removeLeftover(const std::string& name) {
    if (name.empty()) return {};
    return removeExtraScreens(*x_, name);
}

bool X11Displays::setOrigin(DisplayID display, Point origin) {
    auto now = bounds(display);
    if (now && std::abs(now->x - origin.x) < 0.5 && std::abs(now->y - origin.y) < 0.5) return true;
    // Only the extra screen moves: the person's own screens are the desktop's to arrange.
    std::lock_guard lock(extraLock_);
    if (!extra_ || extra_->id() != display) return false;
    double scale = x_->scale();
    return extra_->moveTo(static_cast<int>(std::lround(origin.x * scale)),
                          static_cast<int>(std::lround(origin.y * scale)));
}

std::size_t X11Displays::gammaSize(DisplayID display) {
    auto shown = screen(display);
    if (!shown) return 0;
    auto size =
        x_->reply(xcb_randr_get_crtc_gamma_size_reply, xcb_randr_get_crtc_gamma_size(x_->get(), shown->crtc));
    return size ? size->size : 0;
}

std::optional<GammaRamp> X11Displays::gamma(DisplayID display) {
    auto shown = screen(display);
    if (!shown) return std::nullopt;
    auto ramp = x_->reply(xcb_randr_get_crtc_gamma_reply, xcb_randr_get_crtc_gamma(x_->get(), shown->crtc));
    if (!ramp || ramp->size == 0) return std::nullopt;
    auto fractions = [&](const std::uint16_t* values) {
        std::vector<float> out(ramp->size);
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = float(values[i]) / fullOutput;
        return out;
    };
    return GammaRamp{fractions(xcb_randr_get_crtc_gamma_red(ramp.get())),
                     fractions(xcb_randr_get_crtc_gamma_green(ramp.get())),
                     fractions(xcb_randr_get_crtc_gamma_blue(ramp.get()))};
}

bool X11Displays::setGamma(DisplayID display, const GammaRamp& ramp) {
    auto shown = screen(display);
    auto size = gammaSize(display);
    if (!shown || size == 0 || ramp.red.size() != size || ramp.green.size() != size ||
        ramp.blue.size() != size)
        return false;
    auto values = [](const std::vector<float>& fractions) {
        std::vector<std::uint16_t> out;
        out.reserve(fractions.size());
        for (float f : fractions)
            out.push_back(static_cast<std::uint16_t>(
                std::lround((std::isnan(f) ? 0.0F : std::clamp(f, 0.0F, 1.0F)) * fullOutput)));
        return out;
    };
    auto red = values(ramp.red), green = values(ramp.green), blue = values(ramp.blue);
    return x_->succeeded(xcb_randr_set_crtc_gamma_checked(
        x_->get(), shown->crtc, static_cast<std::uint16_t>(size), red.data(), green.data(), blue.data()));
}

}  // namespace mirl::platform::x11
