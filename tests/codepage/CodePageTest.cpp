#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "codepage/CodePage.h"

namespace quorlith {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

Bytes B(std::string_view s) {
    return Bytes(s);
}

struct TextCase {
    const char* name;
    Text (*convert)(const Text&);
    Text input;
    Text expected;
};

class TextConversions : public testing::TestWithParam<TextCase> {};

TEST_P(TextConversions, Converts) {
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
        TextCase{"Big5Simplified", Big5ToSimplified, "\xBE\xC7\xB2\xDF", "\xD1\xA7\xCF\xB0"},
        // 學 kept traditional: code page 936 holds it
        TextCase{"Big5ToGbkKeepsTraditional", Big5ToGbk, "\xBE\xC7", "\x8C\x57"},
        // 學 as code page 936 text becomes 学
        TextCase{"SimplifyGbk", ToSimplifiedChinese, "\x8C\x57", "\xD1\xA7"},
        TextCase{"SimplifyKeepsAscii", ToSimplifiedChinese, "ab \x8C\x57 c", "ab \xD1\xA7 c"},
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
                 "\xD1\xA7?\xD1\xA7"},
        TextCase{"SimplifyInvalidGbk", ToSimplifiedChinese, "a\xFF", "a?"}),
    [](const auto& info) { return info.param.name; });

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
        DecodeCase{.name = "UnknownCodePage", .input = "A", .codePage = 1252, .expected = Bytes()}),
    [](const auto& info) { return info.param.name; });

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
    [](const auto& info) { return info.param.name; });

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
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 300; ++i) {
                if (Big5ToSimplified("\xBE\xC7\xB2\xDF") != Text("\xD1\xA7\xCF\xB0")) ++wrong[t];
                if (Utf8ToGbk("\xE4\xB8\xAD") != Text("\xD6\xD0")) ++wrong[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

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
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorlith
