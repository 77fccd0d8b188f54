#pragma once
// The C library's locale set to Turkish for as long as this lives, as the toolkit sets it from the
// environment of a person who reads Turkish. There "i" and "I" are not each other's case, so every
// case mapping that follows the locale goes wrong on them.
//
// A system without the locale compiled gets it compiled into a folder of the test's own (the sources
// come with the C library's locale data). Where it still cannot be had, `active()` is false and the
// test fails: the locale is what the test is about, so it never passes without it.

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include "tests/fakes/TempFolder.h"

namespace mirl::test {

class TurkishLocale {
  public:
    static constexpr const char* name = "tr_TR.UTF-8";

    TurkishLocale() {
        if (const char* current = std::setlocale(LC_ALL, nullptr)) previous_ = current;
        if (std::setlocale(LC_ALL, name)) return;
        std::string compile = "localedef --quiet -i tr_TR -f UTF-8 '" + (folder_ / name).string() + "' 2>&1";
        std::system(compile.c_str());
        path_.emplace("LOCPATH", folder_.path().string());
        std::setlocale(LC_ALL, name);
    }
    ~TurkishLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    TurkishLocale(const TurkishLocale&) = delete;
    TurkishLocale& operator=(const TurkishLocale&) = delete;

    /// The locale is set, and it is Turkish in the way that matters.
    bool active() const {
        const char* current = std::setlocale(LC_ALL, nullptr);
        return current && std::string(current) == name && std::toupper('i') != 'I';
    }

  private:
    std::string previous_ = "C";
    TempFolder folder_;
    std::optional<ScopedVariable> path_;
};

}  // namespace mirl::test
