#include <gtest/gtest.h>

#include <numeric>

#include "kit/base/Base64.h"
#include "kit/link/PairingSecret.h"
#include "tests/fakes/TurkishLocale.h"

namespace mirl {
namespace {

PairingSecret counting() {
    Bytes bytes(16);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t(0));
    return PairingSecret(bytes);
}

TEST(PairingSecret, DerivesTheWorkedExample) {
    auto secret = counting();
    EXPECT_EQ(secret.code(), "000G-40R4-0M30-E209-185G-R38E-1YZ0");
    EXPECT_EQ(secret.id(), "a6eecdc628995def");
    EXPECT_EQ(hexString(secret.key()), "f8ff0c94f0569163843d59b2e6909d343144264ad04a5c43473ea2f28bb6a0c4");
    EXPECT_EQ(hexString(secret.proof()), "5cd986e05dd5fce4df8034171bb17c0ddb594fcb1a3c5e1945eeb1144f429452");
    EXPECT_EQ(secret.codePayload(), "MIRLBEAM1:000G-40R4-0M30-E209-185G-R38E-1YZ0");
}

TEST(PairingSecret, CodesHaveSevenGroupsOfAlphabetSymbols) {
    for (int i = 0; i < 200; ++i) {
        auto secret = PairingSecret::random();
        auto code = secret.code();
        ASSERT_EQ(code.size(), 34u);
        for (std::size_t at = 0; at < code.size(); ++at) {
            if (at % 5 == 4)
                EXPECT_EQ(code[at], '-');
            else
                EXPECT_NE(PairingSecret::alphabet.find(code[at]), std::string_view::npos);
        }
        EXPECT_TRUE(code.back() == '0' || code.back() == 'G') << code;
        EXPECT_EQ(PairingSecret::fromCode(code), secret);
        auto id = secret.id();
        EXPECT_EQ(id.size(), 16u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
}

/// The worked example's code as people type and scan it.
const char* const typedCodes[] = {
    "000G-40R4-0M30-E209-185G-R38E-1YZ0",
    "MIRLBEAM1:000G-40R4-0M30-E209-185G-R38E-1YZ0",
    "mirlbeam1:000g-40r4-0m30-e209-185g-r38e-1yz0",
    "000G40R40M30E209185GR38E1YZ0",
    " 000G 40R4\t0M30\n-E209-185G-R38E-1YZ0 \u00A0",
    "OOOG-4OR4-OM3O-E2O9-I85G-R38E-LYZO",
    "ooog-4or4-om3o-e2o9-i85g-r38e-lyzo",
    "000G--40R4-0M-30-E209-185G-R38E-1YZ0-",
};

TEST(PairingSecret, ReadsTheCodeHoweverItIsTyped) {
    for (const char* text : typedCodes) EXPECT_EQ(PairingSecret::fromCode(text), counting()) << text;
}

TEST(PairingSecret, ReadsLowerCaseCodesUnderATurkishLocale) {
    test::TurkishLocale turkish;
    ASSERT_TRUE(turkish.active()) << "the Turkish locale could not be set or compiled";
    for (const char* text : typedCodes) EXPECT_EQ(PairingSecret::fromCode(text), counting()) << text;
}

TEST(PairingSecret, RefusesMalformedCodes) {
    const char* wrong[] = {
        "000G-40R4-0M30-E209-185G-R38E-1YZ1",             // check byte differs in a padding bit
        "000G-40R4-0M30-E209-185G-R38E-1YZH",             // padding bits set
        "100G-40R4-0M30-E209-185G-R38E-1YZ0",             // check byte no longer matches
        "000G-40R4-0M30-E209-185G-R38E-1YZ",              // 27 symbols
        "000G-40R4-0M30-E209-185G-R38E-1YZ00",            // 29 symbols
        "000G-40R4-0M30-E209-185G-R38E-1YU0",             // U is not a symbol
        "000G_40R4-0M30-E209-185G-R38E-1YZ0",             // other punctuation
        " MIRLBEAM1:000G-40R4-0M30-E209-185G-R38E-1YZ0",  // a blank before the prefix
        "000G-40R4-0M30-E209-185G-R38E-1YZ\u00C90",       // a letter with an accent
        "",
    };
    for (const char* text : wrong) EXPECT_FALSE(PairingSecret::fromCode(text)) << text;
}

TEST(PairingSecret, VerifiesOnlyItsOwnProof) {
    auto secret = counting();
    Bytes proof = secret.proof();
    EXPECT_TRUE(secret.verify(proof));
    EXPECT_FALSE(secret.verify(std::nullopt));
    EXPECT_FALSE(secret.verify(Bytes(proof.begin(), proof.end() - 1)));
    Bytes longer = proof;
    longer.push_back(0);
    EXPECT_FALSE(secret.verify(longer));
    for (std::size_t bit = 0; bit < 256; ++bit) {
        Bytes flipped = proof;
        flipped[bit / 8] ^= std::uint8_t(1u << (bit % 8));
        EXPECT_FALSE(secret.verify(flipped)) << bit;
    }
}

TEST(PairingSecret, StoredFormKeepsAnyLength) {
    auto secret = counting();
    EXPECT_EQ(json::dump(secret.toJson()), R"({"bytes":"AAECAwQFBgcICQoLDA0ODw=="})");
    EXPECT_EQ(PairingSecret::fromJson(secret.toJson()), secret);
    for (std::size_t size : {15u, 20u}) {
        auto odd = PairingSecret::fromJson(json::Value{{"bytes", base64::encode(Bytes(size, 1))}});
        ASSERT_TRUE(odd) << size;
        EXPECT_EQ(odd->bytes().size(), size);
        EXPECT_EQ(odd->key().size(), 32u);
    }
    EXPECT_FALSE(PairingSecret::fromJson(json::Value::object()));
    EXPECT_FALSE(PairingSecret::fromJson(json::Value{{"bytes", "not base64!"}}));
}

}  // namespace
}  // namespace mirl
