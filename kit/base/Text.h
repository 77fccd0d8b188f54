#pragma once
// Text that comes from outside: lenient UTF-8, comparison by characters, and user-perceived characters.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/Bytes.h"

namespace mirl {

/// The bytes as valid UTF-8: every ill-formed sequence becomes U+FFFD, one for each maximal
/// ill-formed subpart, so that "\xFF\xFE" becomes two replacement characters.
std::string validUtf8(std::string_view bytes);
inline std::string validUtf8(ByteView bytes) {
    return validUtf8(asText(bytes));
}
bool isValidUtf8(std::string_view bytes);

/// True when the two texts are canonically equivalent (the same characters, whatever their
/// Unicode normalisation).
bool sameCharacters(std::string_view a, std::string_view b);

/// The text in Normalisation Form C.
std::string normalized(std::string_view text);

/// True when `a` sorts before `b` as the user's language orders names, digits compared by value
/// ("App 9" before "App 10").
bool localizedLess(std::string_view a, std::string_view b);

/// How long ago a moment was, in the user's language and in words where it has them ("yesterday",
/// "3 hours ago"). `secondsAgo` is rounded to the largest unit that fits.
std::string relativeTimePhrase(double secondsAgo);

/// The text without the `padding` characters at either end.
std::string_view trimmed(std::string_view text, std::string_view padding = " \t\r\n\f\v");

/// The text in lower case, by the rules that hold in every language.
std::string lowercased(std::string_view text);

/// A to Z and a to z mapped onto each other, every other byte as it is. Codes, options and X class
/// names are ASCII, and the C library's mapping follows the process's locale, which the toolkit takes
/// from the environment: under a Turkish one it leaves "i" and "I" as they are.
constexpr char asciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string asciiUppercased(std::string_view text);
std::string asciiLowercased(std::string_view text);

/// The text split into user-perceived characters (extended grapheme clusters).
std::vector<std::string> characters(std::string_view text);

/// A UTF-8 string whose equality is by characters: "é" and "e" + U+0301 are equal. Everything else
/// is a `std::string`'s.
class Text : public std::string {
  public:
    using std::string::string;
    Text() = default;
    Text(std::string s) : std::string(std::move(s)) {}  // NOLINT(google-explicit-constructor)
    Text(std::string_view s) : std::string(s) {}        // NOLINT(google-explicit-constructor)

    const std::string& str() const { return *this; }

    friend bool operator==(const Text& a, const Text& b) { return sameCharacters(a, b); }
    friend bool operator==(const Text& a, const char* b) { return sameCharacters(a, b); }
};

}  // namespace mirl

template <>
struct std::hash<mirl::Text> {
    std::size_t operator()(const mirl::Text& text) const noexcept {
        return std::hash<std::string>{}(mirl::normalized(text));
    }
};
