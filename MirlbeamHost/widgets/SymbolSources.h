#pragma once
// The SVG texts of the symbols the program draws, compiled in at build time (see `Symbols.h`).

#include <string_view>
#include <vector>

namespace mirl {

struct SymbolSource {
    std::string_view name;
    std::string_view svg;
};

extern const std::vector<SymbolSource> symbolSources;

}  // namespace mirl
