#include "kit/wire/KeyCodes.h"

#include <array>
#include <utility>

namespace mirl::KeyCodes {
namespace {

struct Key {
    std::uint16_t wire;
    std::string_view xkb;
};

// The modifier keys map by what they do, as the modifiers do: Command is Control here, Control is
// Super, Option is Alt.
constexpr std::array<Key, 102> keys = {{
    {0, "AC01"},   {1, "AC02"},   {2, "AC03"},   {3, "AC04"},   {4, "AC06"},   {5, "AC05"},   {6, "AB01"},
    {7, "AB02"},   {8, "AB03"},   {9, "AB04"},   {10, "LSGT"},  {11, "AB05"},  {12, "AD01"},  {13, "AD02"},
    {14, "AD03"},  {15, "AD04"},  {16, "AD06"},  {17, "AD05"},  {18, "AE01"},  {19, "AE02"},  {20, "AE03"},
    {21, "AE04"},  {22, "AE06"},  {23, "AE05"},  {24, "AE12"},  {25, "AE09"},  {26, "AE07"},  {27, "AE11"},
    {28, "AE08"},  {29, "AE10"},  {30, "AD12"},  {31, "AD09"},  {32, "AD07"},  {33, "AD11"},  {34, "AD08"},
    {35, "AD10"},  {36, "RTRN"},  {37, "AC09"},  {38, "AC07"},  {39, "AC11"},  {40, "AC08"},  {41, "AC10"},
    {42, "BKSL"},  {43, "AB08"},  {44, "AB10"},  {45, "AB06"},  {46, "AB07"},  {47, "AB09"},  {48, "TAB"},
    {49, "SPCE"},  {50, "TLDE"},  {51, "BKSP"},  {53, "ESC"},   {54, "RCTL"},  {55, "LCTL"},  {56, "LFSH"},
    {57, "CAPS"},  {58, "LALT"},  {59, "LWIN"},  {60, "RTSH"},  {61, "RALT"},  {62, "RWIN"},  {65, "KPDL"},
    {67, "KPMU"},  {69, "KPAD"},  {71, "NMLK"},  {75, "KPDV"},  {76, "KPEN"},  {78, "KPSU"},  {81, "KPEQ"},
    {82, "KP0"},   {83, "KP1"},   {84, "KP2"},   {85, "KP3"},   {86, "KP4"},   {87, "KP5"},   {88, "KP6"},
    {89, "KP7"},   {91, "KP8"},   {92, "KP9"},   {96, "FK05"},  {97, "FK06"},  {98, "FK07"},  {99, "FK03"},
    {100, "FK08"}, {101, "FK09"}, {103, "FK11"}, {109, "FK10"}, {111, "FK12"}, {114, "INS"},  {115, "HOME"},
    {116, "PGUP"}, {117, "DELE"}, {118, "FK04"}, {119, "END"},  {120, "FK02"}, {121, "PGDN"}, {122, "FK01"},
    {123, "LEFT"}, {124, "RGHT"}, {125, "DOWN"}, {126, "UP"},
}};

}  // namespace

std::optional<std::string_view> xkbName(std::uint16_t wireCode) {
    for (const auto& key : keys)
        if (key.wire == wireCode) return key.xkb;
    return std::nullopt;
}

std::optional<std::uint16_t> wireCode(std::string_view xkbName) {
    for (const auto& key : keys)
        if (key.xkb == xkbName) return key.wire;
    return std::nullopt;
}

std::uint16_t wireCode(SpecialKey key) {
    switch (key) {
        case SpecialKey::return_:
            return 36;
        case SpecialKey::delete_:
            return 51;
        case SpecialKey::escape:
            return 53;
        case SpecialKey::tab:
            return 48;
        case SpecialKey::left:
            return 123;
        case SpecialKey::right:
            return 124;
        case SpecialKey::up:
            return 126;
        case SpecialKey::down:
            return 125;
    }
    return 36;
}

}  // namespace mirl::KeyCodes
