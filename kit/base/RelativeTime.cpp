#include <unicode/reldatefmt.h>

#include <array>
#include <cmath>
#include <memory>

#include "kit/base/Text.h"

namespace mirl {

std::string relativeTimePhrase(double secondsAgo) {
    struct Unit {
        double seconds;
        URelativeDateTimeUnit unit;
    };
    static constexpr std::array<Unit, 6> units = {{
        {365.0 * 86400, UDAT_REL_UNIT_YEAR},
        {30.0 * 86400, UDAT_REL_UNIT_MONTH},
        {7.0 * 86400, UDAT_REL_UNIT_WEEK},
        {86400, UDAT_REL_UNIT_DAY},
        {3600, UDAT_REL_UNIT_HOUR},
        {60, UDAT_REL_UNIT_MINUTE},
    }};
    Unit chosen{1, UDAT_REL_UNIT_SECOND};
    for (const auto& u : units)
        if (std::fabs(secondsAgo) >= u.seconds) {
            chosen = u;
            break;
        }
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(icu::Locale::getDefault(), nullptr, UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    icu::UnicodeString text;
    if (U_SUCCESS(status))
        formatter.format(-std::round(secondsAgo / chosen.seconds), chosen.unit, text, status);
    if (U_FAILURE(status)) return std::to_string(std::lround(secondsAgo / 60)) + " minutes ago";
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace mirl
