#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "codepage/CodePage.h"
#include "support/UnderWine.h"

namespace quorlith {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

Bytes B(std::string_view s) {
    return Bytes(s);
}

// Wine's LCMapStringEx (8.0) returns Chinese text unchanged for LCMAP_SIMPLIFIED_CHINESE: the
// rows that need traditional characters made simplified are left out there.
bool SimplifyingMissing() {
    return support::UnderWine();
}

constexpr const char* kWineDoesNotSimplify =
    "Wine's LCMapStringEx does not map traditional characters to simplified ones";

constexpr bool kSimplifies = true;

struct TextCase {
    const char* name;
    Text (*convert)(const Text&);
    Text input;
    Text expected;
    // The row maps a traditional character to its simplified one.
    bool simplifies = false;
};

class TextConversions : public testing::TestWithParam<TextCase> {};

TEST_P(TextConversions, Converts) {
    if (GetParam().simplifies && SimplifyingMissing()) GTEST_SKIP() << kWineDoesNotSimplify;
    EXPECT_EQ(GetParam().convert(GetParam().input), GetParam().expected);
}

std::string AllAscii() {
    std::string s;
    for (int c = 1; c < 0x80; ++c) s.push_back(static_cast<char>(c));
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextConversions,
    testing::Values(
        // 中文 from UTF-8
        TextCase{"Utf8Chinese", Utf8ToGbk, "\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},
        // 學習 in Big5 becomes 学习
        TextCase{"Big5Simplified", Big5ToSimplified, "\xBE\xC7\xB2\xDF", "\xD1\xA7\xCF\xB0",
                 kSimplifies},
        // 學 kept traditional: code page 936 holds it
        TextCase{"Big5ToGbkKeepsTraditional", Big5ToGbk, "\xBE\xC7", "\x8C\x57"},
        // 學 as code page 936 text becomes 学
        TextCase{"SimplifyGbk", ToSimplifiedChinese, "\x8C\x57", "\xD1\xA7", kSimplifies},
        TextCase{"SimplifyKeepsAscii", ToSimplifiedChinese, "ab \x8C\x57 c", "ab \xD1\xA7 c",
                 kSimplifies},
        // 中文 is already simplified
        TextCase{"SimplifyKeepsSimplified", ToSimplifiedChinese, "\xD6\xD0\xCE\xC4",
                 "\xD6\xD0\xCE\xC4"},
        TextCase{"Utf8Empty", Utf8ToGbk, "", ""}, TextCase{"Big5ToGbkEmpty", Big5ToGbk, "", ""},
        TextCase{"SimplifyEmpty", ToSimplifiedChinese, "", ""},
        TextCase{"Big5SimplifiedEmpty", Big5ToSimplified, "", ""},
        TextCase{"Utf8Ascii", Utf8ToGbk, Text(AllAscii()), Text(AllAscii())},
        TextCase{"Big5Ascii", Big5ToSimplified, Text(AllAscii()), Text(AllAscii())},
        // invalid UTF-8 is replaced, never rejected; U+FFFD has no code page 936 form
        TextCase{"Utf8InvalidByte", Utf8ToGbk,
                 "a\xFF"
                 "b",
                 "a?b"},
        TextCase{"Utf8TruncatedSequenceOneReplacement", Utf8ToGbk,
                 "\xE4\xB8"
                 "A",
                 "?A"},
        TextCase{"Utf8TruncatedAtEnd", Utf8ToGbk, "a\xE4\xB8", "a?"},
        TextCase{"Utf8Overlong", Utf8ToGbk, "\xC0\xAF", "??"},
        TextCase{"Utf8EncodedSurrogate", Utf8ToGbk, "\xED\xA0\x80", "???"},
        TextCase{"Utf8NoGbkForm", Utf8ToGbk, "x\xF0\x9F\x98\x80y", "x?y"},  // an emoji
        TextCase{"Utf8ThaiHasNoGbkForm", Utf8ToGbk, "\xE0\xB8\x81", "?"},
        TextCase{"Utf8AccentHasGbkForm", Utf8ToGbk, "\xC3\xA9", "\xA8\xA6"},  // e acute
        // invalid Big5: a stray lead byte, an unassigned pair, a byte that is never Big5
        TextCase{"Big5LoneLeadAtEnd", Big5ToGbk, "A\xBE", "A?"},
        TextCase{"Big5LeadBeforeSpace", Big5ToGbk, "\xBE x", "? x"},
        TextCase{"Big5UnassignedPair", Big5ToGbk,
                 "a\x81\x40"
                 "b",
                 "a?b"},
        TextCase{"Big5Byte80", Big5ToSimplified,
                 "a\x80"
                 "b",
                 "a?b"},
        // a character code page 936 cannot hold becomes "?" and the text goes on
        TextCase{"Big5NotInGbkGoesOn", Big5ToGbk, "\xA4\xA4\xA1\x45\xA4\xA4",
                 "\xD6\xD0?\xD6\xD0"},  // 中‧中
        TextCase{"Big5NotInGbkSimplified", Big5ToSimplified, "\xBE\xC7\xA1\x45\xBE\xC7",
                 "\xD1\xA7?\xD1\xA7", kSimplifies},
        TextCase{"SimplifyInvalidGbk", ToSimplifiedChinese, "a\xFF", "a?"}),
    [](const auto& test) { return test.param.name; });

// --- the UTF-16 building blocks --------------------------------------------------------------

struct DecodeCase {
    const char* name;
    Text input;
    std::optional<int32_t> codePage = std::nullopt;
    Bytes expected;
};

class DecodeTable : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, Decodes) {
    EXPECT_EQ(DecodeToUtf16(GetParam().input, GetParam().codePage), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeTable,
    testing::Values(
        DecodeCase{.name = "AsciiDefaultUtf8", .input = "A", .expected = B("A\0\0\0"sv)},
        DecodeCase{.name = "EmptyIsTerminatorAlone", .input = "", .expected = B("\0\0"sv)},
        DecodeCase{.name = "EmptyGbk", .input = "", .codePage = 936, .expected = B("\0\0"sv)},
        DecodeCase{
            .name = "Gbk", .input = "\xD6\xD0", .codePage = 936, .expected = B("\x2D\x4E\0\0"sv)},
        DecodeCase{.name = "CodePageZeroIsGbk",
                   .input = "\xD6\xD0",
                   .codePage = 0,
                   .expected = B("\x2D\x4E\0\0"sv)},
        DecodeCase{
            .name = "GbkEuro", .input = "\x80", .codePage = 936, .expected = B("\xAC\x20\0\0"sv)},
        DecodeCase{
            .name = "Big5", .input = "\xBE\xC7", .codePage = 950, .expected = B("\x78\x5B\0\0"sv)},
        DecodeCase{.name = "Utf8Chinese",
                   .input = "\xE4\xB8\xAD",
                   .codePage = 65001,
                   .expected = B("\x2D\x4E\0\0"sv)},
        DecodeCase{.name = "Utf8Supplementary",
                   .input = "\xF0\x9F\x98\x80",
                   .expected = B("\x3D\xD8\x00\xDE\0\0"sv)},
        DecodeCase{
            .name = "Utf8InvalidIsFFFD", .input = "a\xFF", .expected = B("a\0\xFD\xFF\0\0"sv)},
        DecodeCase{.name = "GbkInvalidIsFFFD",
                   .input = "\xFF"
                            "a",
                   .codePage = 936,
                   .expected = B("\xFD\xFF"
                                 "a\0\0\0"sv)},
        // GB18030: code page 936's codes as 936 reads them, and four-byte codes besides
        DecodeCase{.name = "Gb18030TwoByteAsGbk",
                   .input = "\xD6\xD0",
                   .codePage = 54936,
                   .expected = B("\x2D\x4E\0\0"sv)},
        DecodeCase{.name = "Gb18030KeepsTheGbkEuro",
                   .input = "\x80",
                   .codePage = 54936,
                   .expected = B("\xAC\x20\0\0"sv)},
        DecodeCase{.name = "Gb18030EuroOfItsOwn",
                   .input = "\xA2\xE3",
                   .codePage = 54936,
                   .expected = B("\xAC\x20\0\0"sv)},
        DecodeCase{.name = "Gb18030FourByteLatin",  // e diaeresis
                   .input = "Zo\x81\x30\x8A\x35",
                   .codePage = 54936,
                   .expected = B("Z\0o\0\xEB\0\0\0"sv)},
        DecodeCase{.name = "Gb18030FourByteArabic",  // ain
                   .input = "\x81\x31\x85\x37",
                   .codePage = 54936,
                   .expected = B("\x39\x06\0\0"sv)},
        DecodeCase{.name = "Gb18030FourByteSupplementary",  // an emoji, a surrogate pair
                   .input = "\x94\x39\xFC\x36",
                   .codePage = 54936,
                   .expected = B("\x3D\xD8\x00\xDE\0\0"sv)},
        DecodeCase{.name = "Gb18030UnknownFourByteCodeOneFFFD",
                   .input = "\xFE\x39\xFE\x39"
                            "a",
                   .codePage = 54936,
                   .expected = B("\xFD\xFF"
                                 "a\0\0\0"sv)},
        DecodeCase{.name = "Gb18030InvalidByteIsFFFD",
                   .input = "\xFF"
                            "a",
                   .codePage = 54936,
                   .expected = B("\xFD\xFF"
                                 "a\0\0\0"sv)},
        // half a four-byte code: the lead byte is replaced, the digit after it survives
        DecodeCase{.name = "Gb18030CutFourByteCodeAtEnd",
                   .input = "a\x81\x30",
                   .codePage = 54936,
                   .expected = B("a\0\xFD\xFF"
                                 "0\0\0\0"sv)},
        DecodeCase{.name = "UnknownCodePage", .input = "A", .codePage = 1252, .expected = Bytes()}),
    [](const auto& test) { return test.param.name; });

struct EncodeCase {
    const char* name;
    Bytes input;
    std::optional<int32_t> codePage = std::nullopt;
    Text expected;
};

class EncodeTable : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTable, Encodes) {
    EXPECT_EQ(EncodeFromUtf16(GetParam().input, GetParam().codePage), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeTable,
    testing::Values(
        EncodeCase{.name = "DefaultIsGbk", .input = B("\x2D\x4E\0\0"sv), .expected = "\xD6\xD0"},
        EncodeCase{.name = "Utf8",
                   .input = B("\x2D\x4E\0\0"sv),
                   .codePage = 65001,
                   .expected = "\xE4\xB8\xAD"},
        EncodeCase{
            .name = "Big5", .input = B("\x2D\x4E\0\0"sv), .codePage = 950, .expected = "\xA4\xA4"},
        EncodeCase{.name = "TerminatorAlone", .input = B("\0\0"sv), .expected = ""},
        EncodeCase{.name = "EmptyBytes", .input = Bytes(), .expected = ""},
        EncodeCase{.name = "StopsAtFirstZeroUnit", .input = B("A\0\0\0B\0"sv), .expected = "A"},
        EncodeCase{.name = "ZeroByteInsideUnitIsNoTerminator",
                   .input = B("\x00\x4E\0\0"sv),
                   .codePage = 936,
                   .expected = "\xD2\xBB"},
        EncodeCase{.name = "WithoutTerminator", .input = B("A\0B\0"sv), .expected = "AB"},
        EncodeCase{.name = "OddByteIgnored", .input = B("A\0B"sv), .expected = "A"},
        EncodeCase{.name = "UnpairedSurrogate",
                   .input = B("\x00\xD8"
                              "A\0\0\0"sv),
                   .codePage = 936,
                   .expected = "?A"},
        EncodeCase{.name = "UnpairedSurrogateUtf8",
                   .input = B("\x00\xD8"
                              "A\0\0\0"sv),
                   .codePage = 65001,
                   .expected = "\xEF\xBF\xBD"
                               "A"},
        EncodeCase{.name = "PairWithoutGbkFormOneMark",
                   .input = B("\x3D\xD8\x00\xDE"
                              "A\0\0\0"sv),
                   .codePage = 936,
                   .expected = "?A"},
        EncodeCase{
            .name = "UnknownCodePage", .input = B("A\0\0\0"sv), .codePage = 1252, .expected = ""}),
    [](const auto& test) { return test.param.name; });

TEST(CodePage, RoundTripThroughUtf16) {
    const Text gbk("\xD6\xD0\xCE\xC4 abc \xA3\xC1\x80");  // 中文 abc, a full-width A, the euro
    EXPECT_EQ(EncodeFromUtf16(DecodeToUtf16(gbk, 936)), gbk);
    const Text utf8("\xE4\xB8\xAD x \xF0\x9F\x98\x80");
    EXPECT_EQ(EncodeFromUtf16(DecodeToUtf16(utf8), 65001), utf8);
}

TEST(CodePage, ZeroBytesAndSpaceText) {
    EXPECT_EQ(ZeroBytes(3), B("\0\0\0"sv));
    EXPECT_EQ(ZeroBytes(-1), Bytes());
    EXPECT_EQ(ZeroBytes(0), Bytes());
    EXPECT_EQ(SpaceText(2), Text("  "));
    EXPECT_EQ(SpaceText(0), Text());
    EXPECT_EQ(SpaceText(-3), Text());
}

// Conversions run on worker threads; the one shared traditional-to-simplified converter must
// give every thread the right answer.
TEST(CodePage, ConcurrentConversions) {
    // Where the system does not simplify, the traditional text comes back as code page 936 has it.
    const Text simplified =
        SimplifyingMissing() ? Text("\x8C\x57\xC1\x95") : Text("\xD1\xA7\xCF\xB0");
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong, &simplified] {
            for (int i = 0; i < 300; ++i) {
                if (Big5ToSimplified("\xBE\xC7\xB2\xDF") != simplified) ++wrong[t];
                if (Utf8ToGbk("\xE4\xB8\xAD") != Text("\xD6\xD0")) ++wrong[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (size_t t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

// A code page 936 table may read a code as a private-use character where GB18030 gives it a
// character of its own (Wine's table does, for 82 codes such as A8BF, ǹ, and FE50, ⺁).
bool PrivateUseMadeStandard(const Bytes& gbk, const Bytes& gb18030) {
    // The one unit before the zero terminator; 0 for anything else.
    const auto unit = [](const Bytes& utf16) {
        const std::string_view v = utf16.view();
        if (v.size() != 4 || v.substr(2) != "\0\0"sv) return 0U;
        return static_cast<unsigned>(static_cast<unsigned char>(v[0]) |
                                     static_cast<unsigned char>(v[1]) << 8);
    };
    const auto privateUse = [](unsigned u) { return u >= 0xE000 && u <= 0xF8FF; };
    return privateUse(unit(gbk)) && unit(gb18030) != 0 && !privateUse(unit(gb18030));
}

// Read as GB18030, every code page 936 text reads as it reads as code page 936: each byte and
// each pair of bytes that code page 936 knows, but where 936's table has a private-use character
// and GB18030 a character of its own. (Its user-defined areas, which it leaves unknown, read as
// private-use characters, as Windows' code page 936 reads them.)
TEST(CodePage, Gb18030ReadsEveryCodePage936CodeAlike) {
    std::vector<std::string> codes;
    for (int lead = 0x01; lead <= 0xFF; ++lead) {
        codes.emplace_back(1, static_cast<char>(lead));
        if (lead < 0x81 || lead == 0xFF) continue;
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            codes.push_back({static_cast<char>(lead), static_cast<char>(trail)});
        }
    }
    int known = 0;
    int differing = 0;
    for (const std::string& code : codes) {
        const Bytes gbk = DecodeToUtf16(Text(code), 936);
        if (gbk.view().find("\xFD\xFF"sv) != std::string_view::npos) continue;
        ++known;
        const Bytes gb18030 = DecodeToUtf16(Text(code), 54936);
        if (gb18030 != gbk && !PrivateUseMadeStandard(gbk, gb18030) && ++differing <= 5) {
            ADD_FAILURE() << "code " << testing::PrintToString(code)
                          << " reads differently: " << testing::PrintToString(gbk.str())
                          << " against " << testing::PrintToString(gb18030.str());
        }
    }
    EXPECT_EQ(differing, 0);
    // the ASCII bytes, the euro sign and GBK's twenty thousand and more characters were compared
    EXPECT_GT(known, 20000);
}

// --- Gb18030ToUtf8 -------------------------------------------------------------------------

// The one-pass conversion reads GB18030 exactly as DecodeToUtf16 reads code page 54936: every
// one- and two-byte code, four-byte codes known and unknown, cut and invalid sequences, and runs
// of random bytes.
TEST(CodePage, Gb18030ToUtf8ReadsAsTheUtf16Decoding) {
    std::vector<std::string> inputs = {
        "\xD6\xD0\x80"s,        // GBK and the one-byte euro sign
        "Zo\x81\x30\x8A\x35"s,  // four-byte Latin
        "\x94\x39\xFC\x36"s,    // four-byte emoji
        "\xFE\x39\xFE\x39"s
        "a"s,          // an unknown four-byte code
        "a\x81\x30"s,  // half a four-byte code at the end
        "\xFF"s
        "a"s,     // an invalid byte
        "\x81"s,  // a lead byte alone
    };
    for (int lead = 0x01; lead <= 0xFF; ++lead) {
        for (int trail = 0x30; trail <= 0xFF; ++trail) {
            inputs.push_back({static_cast<char>(lead), static_cast<char>(trail), 'a'});
        }
    }
    uint32_t seed = 12345;
    for (int n = 0; n < 2000; ++n) {
        std::string random;
        for (int k = 0; k < 12; ++k) {
            seed = seed * 1103515245 + 12345;
            random.push_back(static_cast<char>(((seed >> 16) & 0xFF) | 1));  // never a zero byte
        }
        inputs.push_back(random);
    }
    int differing = 0;
    for (const std::string& input : inputs) {
        const Text expected = EncodeFromUtf16(DecodeToUtf16(Text(input), 54936), 65001);
        if (Gb18030ToUtf8(input) != Bytes(expected.view()) && ++differing <= 5) {
            ADD_FAILURE() << "input " << testing::PrintToString(input) << " reads differently";
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(Gb18030ToUtf8("\xD6\xD0\x80"), Bytes("\xE4\xB8\xAD\xE2\x82\xAC"sv));
    EXPECT_EQ(Gb18030ToUtf8(""), Bytes());
}

// --- Utf8ToGb18030 -------------------------------------------------------------------------

struct Gb18030Case {
    const char* name;
    std::string utf8;
    std::string expected;
};

class Utf8ToGb18030Table : public testing::TestWithParam<Gb18030Case> {};

TEST_P(Utf8ToGb18030Table, KeepsEveryCharacter) {
    EXPECT_EQ(Utf8ToGb18030(Bytes(GetParam().utf8)), Bytes(GetParam().expected));
}

// U+FFFD in GB18030
#define FFFD "\x84\x31\xA4\x37"

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToGb18030Table,
    testing::Values(
        Gb18030Case{.name = "Empty", .utf8 = "", .expected = ""},
        Gb18030Case{.name = "Ascii", .utf8 = AllAscii(), .expected = AllAscii()},
        Gb18030Case{.name = "ChineseAsInCodePage936",
                    .utf8 = "\xE4\xB8\xAD\xE6\x96\x87",
                    .expected = "\xD6\xD0\xCE\xC4"},
        Gb18030Case{
            .name = "LatinWithDiaeresis", .utf8 = "Zo\xC3\xAB", .expected = "Zo\x81\x30\x8A\x35"},
        Gb18030Case{.name = "AcuteHasATwoByteCode", .utf8 = "\xC3\xA9", .expected = "\xA8\xA6"},
        Gb18030Case{.name = "Emoji", .utf8 = "\xF0\x9F\x98\x80", .expected = "\x94\x39\xFC\x36"},
        Gb18030Case{.name = "Arabic",  // ain, reh, beh, yeh
                    .utf8 = "\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A",
                    .expected = "\x81\x31\x85\x37\x81\x31\x84\x39\x81\x31\x84\x30\x81\x31\x87\x34"},
        Gb18030Case{.name = "ZeroByteKept", .utf8 = "a\0b"s, .expected = "a\0b"s},
        // each byte that is no UTF-8 is one U+FFFD; everything around it stays
        Gb18030Case{.name = "InvalidByteAtStart",
                    .utf8 = "\xFF"
                            "ab",
                    .expected = FFFD "ab"},
        Gb18030Case{.name = "InvalidByteInTheMiddle",
                    .utf8 = "a\x80\xE4\xB8\xAD",
                    .expected = "a" FFFD "\xD6\xD0"},
        Gb18030Case{.name = "InvalidByteAtEnd", .utf8 = "ab\xFE", .expected = "ab" FFFD},
        Gb18030Case{.name = "CutSequenceBeforeAscii",
                    .utf8 = "\xE4\xB8"
                            "A",
                    .expected = FFFD FFFD "A"},
        Gb18030Case{
            .name = "CutSequenceAtEnd", .utf8 = "a\xF0\x9F\x98", .expected = "a" FFFD FFFD FFFD},
        Gb18030Case{.name = "Overlong", .utf8 = "\xC0\xAF", .expected = FFFD FFFD},
        Gb18030Case{.name = "EncodedSurrogate", .utf8 = "\xED\xA0\x80", .expected = FFFD FFFD FFFD},
        Gb18030Case{
            .name = "BeyondUnicode", .utf8 = "\xF4\x90\x80\x80", .expected = FFFD FFFD FFFD FFFD},
        Gb18030Case{
            .name = "ReplacementCharacterItself", .utf8 = "\xEF\xBF\xBD", .expected = FFFD}),
    [](const auto& test) { return test.param.name; });

#undef FFFD

// --- GbkToUtf16 ----------------------------------------------------------------------------

struct Utf16Case {
    const char* name;
    Text text;
    bool withoutTerminator = false;
    std::string expected;
};

class GbkToUtf16Table : public testing::TestWithParam<Utf16Case> {};

TEST_P(GbkToUtf16Table, LittleEndianUnits) {
    const Utf16Case& c = GetParam();
    EXPECT_EQ(GbkToUtf16(c.text, c.withoutTerminator), Bytes(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GbkToUtf16Table,
    testing::Values(Utf16Case{.name = "Letter", .text = "A", .expected = "A\0\0\0"s},
                    Utf16Case{.name = "LetterWithoutTerminator",
                              .text = "A",
                              .withoutTerminator = true,
                              .expected = "A\0"s},
                    Utf16Case{.name = "Empty", .text = "", .expected = ""},
                    Utf16Case{.name = "EmptyWithoutTerminator",
                              .text = "",
                              .withoutTerminator = true,
                              .expected = ""},
                    Utf16Case{.name = "TwoByteCharacter",
                              .text = "\xD6\xD0",
                              .expected = "\x2D\x4E\0\0"s},  // 中
                    Utf16Case{.name = "MixedWithoutTerminator",
                              .text = "a\xD6\xD0",
                              .withoutTerminator = true,
                              .expected = "a\0\x2D\x4E"s}),
    [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace quorlith
