#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "text/Text.h"

namespace quorlith {
namespace {

Text Repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out.append(s);
    return Text(std::move(out));
}

// --- TextFind --------------------------------------------------------------------------------

struct FindCase {
    const char* name;
    Text text;
    Text sought;
    std::optional<int32_t> start;
    bool ignoreCase;
    int32_t expected;
};

class TextFindTable : public testing::TestWithParam<FindCase> {};

TEST_P(TextFindTable, FindsAtCharacterBoundaries) {
    const FindCase& c = GetParam();
    EXPECT_EQ(TextFind(c.text, c.sought, c.start, c.ignoreCase), c.expected);
}

const Text kLongRun = TextConcat("x", Repeat("\xD6\xD0", 5000));  // "x" and 5000 times 中

INSTANTIATE_TEST_SUITE_P(
    Cases, TextFindTable,
    testing::Values(
        // the empty sought text: 1 when the range holds a byte, never the start position
        FindCase{"EmptySoughtFromOne", "abc", "", 1, false, 1},
        FindCase{"EmptySoughtFromTwoStillOne", "abc", "", 2, false, 1},
        FindCase{"EmptySoughtNoStart", "abc", "", std::nullopt, false, 1},
        FindCase{"EmptySoughtInEmpty", "", "", std::nullopt, false, -1},
        FindCase{"EmptySoughtPastEnd", "abc", "", 4, false, -1},
        // positions and clamping
        FindCase{"FromFourFindsSecond", "abcabc", "c", 4, false, 6},
        FindCase{"StartOnMatch", "abcabc", "a", 4, false, 4},
        FindCase{"StartZeroIsFirstByte", "abc", "a", 0, false, 1},
        FindCase{"StartNegativeIsFirstByte", "abc", "a", -7, false, 1},
        FindCase{"StartPastEnd", "abc", "c", 9, false, -1},
        FindCase{"StartMaxInt", "abc", "c", std::numeric_limits<int32_t>::max(), false, -1},
        FindCase{"MatchAtEnd", "abcd", "cd", std::nullopt, false, 3},
        FindCase{"SoughtLongerThanText", "ab", "abc", std::nullopt, false, -1},
        FindCase{"NotFound", "abc", "d", std::nullopt, false, -1},
        // character stepping
        FindCase{"SecondByteNeverStartsMatch",
                 "\xB0"
                 "A",
                 "A", std::nullopt, false, -1},
        FindCase{"AfterTwoByteCharacter",
                 "\xB0"
                 "AA",
                 "A", std::nullopt, false, 3},
        FindCase{"ScanBeginsOnSecondByte",
                 "\xB0"
                 "AB",
                 "A", 2, false, 2},
        FindCase{"StartShiftsPairing", "\xB0\xB1\xB2", "\xB1\xB2", 2, false, 2},
        FindCase{"AcrossCharactersNotFound", "\xB0\xB1\xB2\xB3", "\xB1\xB2", std::nullopt, false,
                 -1},
        FindCase{"WholeCharacterFound", "\xB0\xB1\xB2\xB3", "\xB2\xB3", std::nullopt, false, 3},
        FindCase{"LoneLeadAtEndFound", "a\xB0", "\xB0", std::nullopt, false, 2},
        FindCase{"LoneLeadAtEndStopsScan", "a\xB0", "x", std::nullopt, false, -1},
        FindCase{"LongRunOddOffset", TextConcat(kLongRun, "\xD6Z"), "\xD6Z", std::nullopt, false,
                 10002},
        FindCase{"LongRunStraddleNotFound", kLongRun, Repeat("\xD0\xD6", 10), std::nullopt, false,
                 -1},
        FindCase{"LongRunLongSought", kLongRun, Repeat("\xD6\xD0", 10), std::nullopt, false, 2},
        FindCase{"LongRunFromSecondByte", kLongRun, Repeat("\xD0\xD6", 10), 3, false, 3},
        // case folding, byte by byte, second bytes included
        FindCase{"CaseSensitiveMiss", "ABC", "bc", std::nullopt, false, -1},
        FindCase{"IgnoreCaseHit", "ABC", "bc", std::nullopt, true, 2},
        FindCase{"IgnoreCaseSoughtUpper", "abc", "BC", std::nullopt, true, 2},
        FindCase{"IgnoreCaseFoldsSecondBytes", "\xB0\x41", "\xB0\x61", std::nullopt, true, 1},
        FindCase{"ExactKeepsSecondBytes", "\xB0\x41", "\xB0\x61", std::nullopt, false, -1},
        FindCase{"FullWidthLettersNotFolded", "\xA3\xC1", "\xA3\xE1", std::nullopt, true, -1},
        FindCase{"IgnoreCaseLongSought", TextConcat("xx", Repeat("AbCd", 8)), Repeat("aBcD", 5),
                 std::nullopt, true, 3},
        FindCase{"IgnoreCaseSecondByteNoMatch",
                 "\xB0"
                 "Ab",
                 "ab", std::nullopt, true, -1}),
    [](const auto& info) { return info.param.name; });

// --- TextReplace -----------------------------------------------------------------------------

struct ReplaceCase {
    const char* name;
    Text text;
    Text sought;
    Text replacement;
    int32_t start;
    int32_t count;
    bool caseSensitive;
    Text expected;
};

class TextReplaceTable : public testing::TestWithParam<ReplaceCase> {};

TEST_P(TextReplaceTable, Replaces) {
    const ReplaceCase& c = GetParam();
    EXPECT_EQ(TextReplace(c.text, c.sought, c.replacement, c.start, c.count, c.caseSensitive),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextReplaceTable,
    testing::Values(
        ReplaceCase{"All", "aXbXc", "X", "", 1, -1, false, "abc"},
        ReplaceCase{"CountOne", "aXbXc", "X", "", 1, 1, false, "abXc"},
        ReplaceCase{"CountZeroUnchanged", "aXbXc", "X", "", 1, 0, false, "aXbXc"},
        ReplaceCase{"CountBelowMinusOneIsAll", "aXbXc", "X", "", 1, -9, false, "abc"},
        ReplaceCase{"EmptySoughtUnchanged", "aXbXc", "", "Q", 1, -1, false, "aXbXc"},
        ReplaceCase{"EmptyText", "", "X", "Q", 1, -1, false, ""},
        ReplaceCase{"FromThree", "aXbXc", "X", "", 3, -1, false, "aXbc"},
        ReplaceCase{"StartZeroIsOne", "XbX", "X", "", 0, -1, false, "b"},
        ReplaceCase{"StartPastEndUnchanged", "abc", "a", "", 4, -1, false, "abc"},
        ReplaceCase{"CaseIgnoredByDefault", "aXb", "x", "", 1, -1, false, "ab"},
        ReplaceCase{"CaseSensitive", "aXb", "x", "", 1, -1, true, "aXb"},
        ReplaceCase{"ReplacementNotRescanned", "aa", "a", "aa", 1, -1, true, "aaaa"},
        ReplaceCase{"NonOverlapping", "aaa", "aa", "b", 1, -1, true, "ba"},
        ReplaceCase{"LongerReplacement", "a-b", "-", "\xA1\xAA", 1, -1, true,
                    "a\xA1\xAA"
                    "b"},
        ReplaceCase{"SecondByteSkipped", "\xB0XX", "x", "", 1, -1, false, "\xB0X"},
        ReplaceCase{"StartOnSecondByte", "\xB0XX", "x", "", 2, -1, false, "\xB0"},
        ReplaceCase{"WholeCharacters", "\xB0\xB1\xB2\xB3", "\xB1\xB2", "!", 1, -1, true,
                    "\xB0\xB1\xB2\xB3"},
        ReplaceCase{"FoldsSecondBytes", "\xB0\x41", "\xB0\x61", "!", 1, -1, false, "!"},
        // a lead byte that is the text's last byte: dropped only where the scan reaches it
        ReplaceCase{"LoneLeadDroppedOneByteSought", "ab\xB0", "x", "", 1, -1, false, "ab"},
        ReplaceCase{"LoneLeadKeptTwoByteSought", "ab\xB0", "xy", "", 1, -1, false, "ab\xB0"},
        ReplaceCase{"LoneLeadKeptAfterCountRunsOut", "xa\xB0", "x", "", 1, 1, false, "a\xB0"},
        ReplaceCase{"LoneLeadReplacedWhenSought", "a\xB0", "\xB0", "!", 1, -1, true, "a!"},
        ReplaceCase{"SecondByteAtEndNotDropped", "a\xB0\xB1", "x", "", 1, -1, false, "a\xB0\xB1"},
        ReplaceCase{"LeadAfterPairDropped", "\xB0\xB1\xB2", "x", "", 1, -1, false, "\xB0\xB1"},
        ReplaceCase{"LongSoughtInRun", TextConcat("x", Repeat("\xD6\xD0", 3000), "x"),
                    Repeat("\xD6\xD0", 1000), "!", 1, -1, true, "x!!!x"},
        ReplaceCase{"LongSoughtStraddleKept", TextConcat("x", Repeat("\xD6\xD0", 100)),
                    Repeat("\xD0\xD6", 20), "!", 1, -1, true,
                    TextConcat("x", Repeat("\xD6\xD0", 100))}),
    [](const auto& info) { return info.param.name; });

// --- the fast search against the plain character-by-character scan ---------------------------
//
// The scans below follow the documented steps literally, one character at a time. The fast
// implementations must agree with them on every input.

bool BytesMatch(std::string_view text, size_t p, std::string_view sought, bool fold) {
    for (size_t i = 0; i < sought.size(); ++i) {
        unsigned char a = static_cast<unsigned char>(text[p + i]);
        unsigned char b = static_cast<unsigned char>(sought[i]);
        if (fold) {
            if (a >= 'A' && a <= 'Z') a += 32;
            if (b >= 'A' && b <= 'Z') b += 32;
        }
        if (a != b) return false;
    }
    return true;
}

int32_t ReferenceFind(std::string_view text, std::string_view sought, std::optional<int32_t> start,
                      bool ignoreCase) {
    const int64_t length = static_cast<int64_t>(text.size());
    const int64_t f = static_cast<int64_t>(sought.size());
    int64_t p = start ? (*start < 1 ? 0 : int64_t{*start} - 1) : 0;
    if (f == 0) return p < length ? 1 : -1;
    while (length - p >= f) {
        if (BytesMatch(text, static_cast<size_t>(p), sought, ignoreCase))
            return static_cast<int32_t>(p + 1);
        if (static_cast<unsigned char>(text[p]) >= 0x80) {
            if (p + 1 == length) return -1;
            p += 2;
        } else {
            p += 1;
        }
    }
    return -1;
}

std::string ReferenceReplace(std::string_view text, std::string_view sought,
                             std::string_view replacement, int32_t start, int32_t count,
                             bool caseSensitive) {
    const int64_t length = static_cast<int64_t>(text.size());
    const int64_t f = static_cast<int64_t>(sought.size());
    const int64_t b = start < 1 ? 0 : int64_t{start} - 1;
    if (length == 0 || f == 0 || b >= length || count == 0) return std::string(text);
    std::string out(text.substr(0, static_cast<size_t>(b)));
    int64_t p = b;
    while (length - p >= f) {
        if (BytesMatch(text, static_cast<size_t>(p), sought, !caseSensitive)) {
            out.append(replacement);
            p += f;
            if (count > 0 && --count == 0) break;
        } else if (static_cast<unsigned char>(text[p]) >= 0x80) {
            if (p + 1 == length) {
                p = length;
                break;
            }
            out.append(text.substr(static_cast<size_t>(p), 2));
            p += 2;
        } else {
            out.push_back(text[p]);
            p += 1;
        }
    }
    out.append(text.substr(static_cast<size_t>(p)));
    return out;
}

class FastSearchAgainstReference : public testing::Test {
protected:
    // Lead bytes, a full-width space, letters in both cases, a second-byte-only letter.
    std::string RandomBytes(size_t n) {
        static constexpr char kAlphabet[] =
            "\xB0\xD6\xA1\xC1"
            "aAbBx";
        std::uniform_int_distribution<int> pick(0, sizeof kAlphabet - 2);
        std::string s;
        for (size_t i = 0; i < n; ++i) s.push_back(kAlphabet[pick(rng_)]);
        return s;
    }

    // Usually a piece of the text itself, so that matches at every parity are common.
    std::string RandomSought(const std::string& text, size_t maxLength) {
        std::uniform_int_distribution<size_t> len(0, maxLength);
        const size_t n = len(rng_);
        if (!text.empty() && n <= text.size() && Chance(4, 5)) {
            std::uniform_int_distribution<size_t> at(0, text.size() - n);
            std::string piece = text.substr(at(rng_), n);
            if (Chance(1, 3)) {  // flip the case of the letters in it
                for (char& c : piece) {
                    if (c >= 'a' && c <= 'z')
                        c = static_cast<char>(c - 32);
                    else if (c >= 'A' && c <= 'Z')
                        c = static_cast<char>(c + 32);
                }
            }
            return piece;
        }
        return RandomBytes(n);
    }

    int32_t RandomInt(int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(rng_);
    }
    bool Chance(int k, int n) { return RandomInt(1, n) <= k; }

    std::mt19937 rng_{20240611};
};

TEST_F(FastSearchAgainstReference, ShortTexts) {
    for (int round = 0; round < 200000; ++round) {
        const std::string text = RandomBytes(static_cast<size_t>(RandomInt(0, 24)));
        const std::string sought = RandomSought(text, 5);
        const int32_t length = static_cast<int32_t>(text.size());
        const std::optional<int32_t> start =
            Chance(1, 4) ? std::nullopt : std::optional<int32_t>(RandomInt(-1, length + 2));
        const bool fold = Chance(1, 2);
        ASSERT_EQ(TextFind(Text(text), Text(sought), start, fold),
                  ReferenceFind(text, sought, start, fold))
            << "text '" << text << "' sought '" << sought << "' start "
            << (start ? std::to_string(*start) : "absent") << " fold " << fold;

        const std::string replacement = RandomBytes(static_cast<size_t>(RandomInt(0, 3)));
        const int32_t from = RandomInt(-1, length + 1);
        const int32_t count = RandomInt(-2, 3);
        ASSERT_EQ(TextReplace(Text(text), Text(sought), Text(replacement), from, count, !fold),
                  Text(ReferenceReplace(text, sought, replacement, from, count, !fold)))
            << "text '" << text << "' sought '" << sought << "' start " << from << " count "
            << count << " caseSensitive " << !fold;
    }
}

// Longer texts and sought texts of 16 bytes and more take the skipping search paths.
TEST_F(FastSearchAgainstReference, LongTextsAndLongSought) {
    for (int round = 0; round < 4000; ++round) {
        const std::string text = RandomBytes(static_cast<size_t>(RandomInt(0, 600)));
        std::string sought = RandomSought(text, 40);
        const std::optional<int32_t> start =
            Chance(1, 2) ? std::nullopt : std::optional<int32_t>(RandomInt(-1, 40));
        const bool fold = Chance(1, 2);
        ASSERT_EQ(TextFind(Text(text), Text(sought), start, fold),
                  ReferenceFind(text, sought, start, fold))
            << "text '" << text << "' sought '" << sought << "' fold " << fold;
        const int32_t from = start.value_or(1);
        const int32_t count = RandomInt(-1, 4);
        ASSERT_EQ(TextReplace(Text(text), Text(sought), Text("#"), from, count, !fold),
                  Text(ReferenceReplace(text, sought, "#", from, count, !fold)))
            << "text '" << text << "' sought '" << sought << "' fold " << fold;
    }
}

// Text made of two-byte characters only, where the boundary rule depends on a long run of
// lead bytes, with and without an odd byte in front.
TEST_F(FastSearchAgainstReference, LongRunsOfLeadBytes) {
    for (int round = 0; round < 2000; ++round) {
        std::string text = Chance(1, 2) ? "q" : "";
        std::uniform_int_distribution<int> pick(0, 2);
        static const char* kCharacters[] = {"\xD6\xD0", "\xB0\xA1", "\xA1\xD6"};
        const int n = RandomInt(0, 300);
        for (int i = 0; i < n; ++i) text.append(kCharacters[pick(rng_)]);
        if (Chance(1, 3)) text.push_back('\xB0');  // a lone lead byte at the end
        const std::string sought = RandomSought(text, 24);
        const bool fold = Chance(1, 2);
        const std::optional<int32_t> start =
            Chance(1, 2) ? std::nullopt : std::optional<int32_t>(RandomInt(0, 5));
        ASSERT_EQ(TextFind(Text(text), Text(sought), start, fold),
                  ReferenceFind(text, sought, start, fold));
        ASSERT_EQ(TextReplace(Text(text), Text(sought), Text("!"), start.value_or(1), -1, !fold),
                  Text(ReferenceReplace(text, sought, "!", start.value_or(1), -1, !fold)));
    }
}

// Inputs on which a skip-table search does the most work: long runs of one byte before a
// near miss, and periodic patterns whose overlapping occurrences all fall on second bytes.
// The search then changes method part way through; the results must not change.
TEST_F(FastSearchAgainstReference, ContrivedInputs) {
    struct Shape {
        std::string text;
        std::string sought;
    };
    const std::string run = Repeat("a", 20000).str();
    const std::string chinese = Repeat("\xD6\xD0", 10000).str();
    std::vector<Shape> shapes = {
        {run, Repeat("a", 30).str() + "ba"},
        {run + "b" + Repeat("a", 31).str(), Repeat("a", 30).str() + "ba"},
        {run + Repeat("a", 30).str() + "ba", Repeat("A", 30).str() + "BA"},
        {"x" + chinese, Repeat("\xD0\xD6", 20).str()},
        {"x" + chinese + "\xD6\xD0" + "x", Repeat("\xD0\xD6", 20).str()},
        {"x" + chinese + "x" + chinese, Repeat("\xD0\xD6", 20).str()},
        {chinese + "\xB0", Repeat("\xD6\xD0", 30).str() + "\xB0"},
        {Repeat("ab", 10000).str(), Repeat("AB", 12).str() + "A"},
        {"b" + Repeat("ab", 10000).str(), Repeat("ba", 12).str()},
    };
    for (int i = 0; i < 40; ++i) {
        // Two-letter texts with runs: many partial matches of a long sought text.
        std::string text;
        while (text.size() < 5000)
            text.append(static_cast<size_t>(RandomInt(1, 40)), Chance(1, 2) ? 'a' : '\xD6');
        shapes.push_back({text, RandomSought(text, 60)});
    }
    for (const Shape& shape : shapes) {
        for (bool fold : {false, true}) {
            for (std::optional<int32_t> start : {std::optional<int32_t>(), std::optional(2)}) {
                ASSERT_EQ(TextFind(Text(shape.text), Text(shape.sought), start, fold),
                          ReferenceFind(shape.text, shape.sought, start, fold))
                    << "sought '" << shape.sought << "' fold " << fold;
                ASSERT_EQ(TextReplace(Text(shape.text), Text(shape.sought), Text("#"),
                                      start.value_or(1), -1, !fold),
                          Text(ReferenceReplace(shape.text, shape.sought, "#", start.value_or(1),
                                                -1, !fold)))
                    << "sought '" << shape.sought << "' fold " << fold;
            }
        }
    }
}

// --- cutting ---------------------------------------------------------------------------------

struct CutCase {
    const char* name;
    Text actual;
    Text expected;
};

class TextCutTable : public testing::TestWithParam<CutCase> {};

TEST_P(TextCutTable, Cuts) {
    EXPECT_EQ(GetParam().actual, GetParam().expected);
}

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

INSTANTIATE_TEST_SUITE_P(
    Cases, TextCutTable,
    testing::Values(
        CutCase{"LeftZero", TextLeft("abc", 0), ""},
        CutCase{"LeftNegative", TextLeft("abc", -1), ""},
        CutCase{"LeftTwo", TextLeft("abc", 2), "ab"},
        CutCase{"LeftBeyond", TextLeft("abc", 5), "abc"},
        CutCase{"LeftMax", TextLeft("abc", kMax), "abc"},
        CutCase{"LeftCutsCharacter", TextLeft("\xD6\xD0", 1), "\xD6"},
        CutCase{"RightMinusOne", TextRight("abc", -1), ""},
        CutCase{"RightTwo", TextRight("abc", 2), "bc"},
        CutCase{"RightBeyond", TextRight("abc", 9), "abc"},
        CutCase{"RightMax", TextRight("abc", kMax), "abc"},
        CutCase{"MidToEnd", TextMid("abcdef", 5, 10), "ef"},
        CutCase{"MidPastEnd", TextMid("abcdef", 7, 1), ""},
        CutCase{"MidStartZero", TextMid("abc", 0, 2), ""},
        CutCase{"MidLastByte", TextMid("abc", 3, 1), "c"},
        CutCase{"MidZeroCount", TextMid("abc", 2, 0), ""},
        CutCase{"MidMaxCount", TextMid("abc", 2, kMax), "bc"},
        CutCase{"MidMinStart", TextMid("abc", kMin, 2), ""},
        CutCase{"SpliceRemovesPastEnd", TextSplice("0123456789", 1, 12), ""},
        CutCase{"SpliceStartZeroIsOne", TextSplice("abc", 0, 1, "X"), "Xbc"},
        CutCase{"SpliceMinStart", TextSplice("abc", kMin, 1), "bc"},
        CutCase{"SpliceBeyondAppends", TextSplice("abc", 10, 2, "X"), "abcX"},
        CutCase{"SpliceAtEndAppends", TextSplice("abc", 4, 0, "X"), "abcX"},
        CutCase{"SpliceNegativeLengthInserts", TextSplice("abc", 2, -1, "X"), "aXbc"},
        CutCase{"SpliceMiddle", TextSplice("abcdef", 2, 3, "XY"), "aXYef"},
        CutCase{"SpliceMaxLength", TextSplice("abcdef", 3, kMax), "ab"},
        CutCase{"SpliceMaxStart", TextSplice("abc", kMax, 1, "X"), "abcX"},
        CutCase{"ConcatEmptyParts", TextConcat(Text(), Text()), ""},
        CutCase{"ConcatMixed", TextConcat(Text("ab"), std::string_view(""), Text("c")), "abc"},
        CutCase{"ConcatCutsAtZero", TextConcat(std::string_view("a\0b", 3), Text("c")), "a"}),
    [](const auto& info) { return info.param.name; });

// --- trimming and lower case -----------------------------------------------------------------

struct MapCase {
    const char* name;
    Text input;
    Text expected;
};

class TextTrimTable : public testing::TestWithParam<MapCase> {};
TEST_P(TextTrimTable, Trims) {
    EXPECT_EQ(TextTrim(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextTrimTable,
    testing::Values(MapCase{"SpacesAndFullWidth", "  a\xA1\xA1", "a"},
                    MapCase{"FullWidthInFront", "\xA1\xA1 a", "a"},
                    MapCase{"InnerSpacesStay", " a \xA1\xA1 b ", "a \xA1\xA1 b"},
                    MapCase{"TabStays", "\ta\t", "\ta\t"}, MapCase{"CrLfStays", "a\r\n", "a\r\n"},
                    MapCase{"SpacesOnly", "   ", ""},
                    MapCase{"FullWidthOnly", "\xA1\xA1 \xA1\xA1", ""}, MapCase{"Empty", "", ""},
                    MapCase{"LoneLeadDropped", "a\xB0", "a"},
                    MapCase{"LoneLeadDroppedSpacesStay", "a \xB0", "a "},
                    MapCase{"LoneFullWidthHalfDropped", "a\xA1", "a"},
                    MapCase{"SpaceAsSecondByteStays", "a\xB0 ", "a\xB0 "},
                    MapCase{"SpaceAsSecondByteInFront", "\xB0 a", "\xB0 a"},
                    MapCase{"FullWidthSpaceAcrossCharacters", "a\xB0\xA1\xA1\xB1",
                            "a\xB0\xA1\xA1\xB1"},
                    MapCase{"OtherCharacterEndsFront", "\xA1\xA2 ", "\xA1\xA2"}),
    [](const auto& info) { return info.param.name; });

class TextToLowerTable : public testing::TestWithParam<MapCase> {};
TEST_P(TextToLowerTable, Lowers) {
    EXPECT_EQ(TextToLower(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextToLowerTable,
                         testing::Values(MapCase{"Letters", "ABC xyZ", "abc xyz"},
                                         MapCase{"FullWidthLetterStays", "\xA3\xC1", "\xA3\xC1"},
                                         MapCase{"SecondByteStays", "\xB0\x41", "\xB0\x41"},
                                         MapCase{"AfterCharacter", "\xB0\x41\x42",
                                                 "\xB0\x41"
                                                 "b"},
                                         MapCase{"LoneLeadStays", "A\xB0", "a\xB0"},
                                         MapCase{"BracketsStay", "@[`{", "@[`{"}),
                         [](const auto& info) { return info.param.name; });

// --- comparing -------------------------------------------------------------------------------

TEST(TextOrder, UnsignedBytesAndPrefixes) {
    EXPECT_EQ(TextOrder("a", "b"), -1);
    EXPECT_EQ(TextOrder("b", "a"), 1);
    EXPECT_EQ(TextOrder("ab", "ab"), 0);
    EXPECT_EQ(TextOrder("", ""), 0);
    EXPECT_EQ(TextOrder("ab", "abc"), -1);
    EXPECT_EQ(TextOrder("", "a"), -1);
    EXPECT_EQ(TextOrder("\xB0", "a"), 1);  // 0xB0 orders after 'a' as an unsigned byte
    EXPECT_EQ(TextOrder("A", "a"), -1);    // case counts
}

struct CompareCase {
    const char* name;
    Text a;
    Text b;
    bool caseSensitive;
    bool equal;
};

class TextCompareTable : public testing::TestWithParam<CompareCase> {};

TEST_P(TextCompareTable, ZeroOnlyWhenEqual) {
    const CompareCase& c = GetParam();
    const int forward = TextCompare(c.a, c.b, c.caseSensitive);
    const int backward = TextCompare(c.b, c.a, c.caseSensitive);
    EXPECT_EQ(forward == 0, c.equal);
    // The sign is an order: swapping the sides swaps it.
    EXPECT_EQ(forward<0, backward> 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextCompareTable,
    testing::Values(CompareCase{"SchemeAnyCase", "HTTP://", "http://", false, true},
                    CompareCase{"SchemeCaseSensitive", "HTTP://", "http://", true, false},
                    CompareCase{"Identical", "abc", "abc", true, true},
                    CompareCase{"Prefix", "ab", "abc", false, false},
                    CompareCase{"BothEmpty", "", "", false, true},
                    CompareCase{"EmptyAndText", "", "a", false, false},
                    CompareCase{"FullWidthLetters", "\xA3\xC1", "\xA3\xE1", false, true},
                    CompareCase{"FullWidthLettersSensitive", "\xA3\xC1", "\xA3\xE1", true, false},
                    CompareCase{"GreekLetters", "\xA6\xA1", "\xA6\xC1", false, true},
                    CompareCase{"CyrillicLetters", "\xA7\xA1", "\xA7\xD1", false, true},
                    CompareCase{"SecondBytesAreNotLetters", "\xB0\x41", "\xB0\x61", false, false},
                    // 0x80 is a character by itself in code page 936, so the letter after it
                    // is a letter and folds
                    CompareCase{"SingleByte80",
                                "\x80"
                                "A",
                                "\x80"
                                "a",
                                false, true},
                    CompareCase{"NonLettersDiffer", "@", "`", false, false}),
    [](const auto& info) { return info.param.name; });

// --- numbers and small conversions -----------------------------------------------------------

struct NumberCase {
    const char* name;
    Text text;
    double expected;
};

class TextToNumberTable : public testing::TestWithParam<NumberCase> {};

TEST_P(TextToNumberTable, Reads) {
    EXPECT_DOUBLE_EQ(TextToNumber(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextToNumberTable,
    testing::Values(NumberCase{"Empty", "", 0}, NumberCase{"Letters", "abc", 0},
                    NumberCase{"LeadingSpace", " 80", 80},
                    NumberCase{"TrailingLetters", "80abc", 80},
                    NumberCase{"FullWidthDigits", "\xA3\xB8\xA3\xB0", 80},
                    NumberCase{"FullWidthSpaceAndMinus",
                               "\xA1\xA1\xA3\xAD"
                               "5",
                               -5},
                    NumberCase{"FullWidthPoint",
                               "1\xA3\xAE"
                               "5",
                               1.5},
                    NumberCase{"Exponent", "1.5e2", 150}, NumberCase{"ExponentD", "2D3", 2000},
                    NumberCase{"NegativeExponent", "-.5e-1", -0.05},
                    NumberCase{"PointFirst", ".5", 0.5}, NumberCase{"PointLast", "5.", 5},
                    NumberCase{"Negative", "-3", -3}, NumberCase{"Plus", "+7", 7},
                    NumberCase{"SecondPointEnds", "1.2.3", 1.2},
                    NumberCase{"ExponentWithoutDigits", "2e", 2},
                    NumberCase{"ExponentSignWithoutDigits", "2e+x", 2},
                    NumberCase{"WhiteSpace", "\t\n\v\f\r9", 9}, NumberCase{"SignOnly", "-", 0},
                    NumberCase{"PointOnly", ".", 0}, NumberCase{"CommaEnds", "1,5", 1},
                    NumberCase{"OtherCharacterFirst",
                               "\xB0\xA1"
                               "5",
                               0},
                    NumberCase{"SecondByteDigitIsNotDigit",
                               "\xB0"
                               "5",
                               0}),
    [](const auto& info) { return info.param.name; });

TEST(TextToNumber, OutOfRange) {
    EXPECT_TRUE(std::isinf(TextToNumber("1e999")));
    EXPECT_LT(TextToNumber("-1e999"), 0);
    EXPECT_EQ(TextToNumber("1e-999"), 0.0);
}

TEST(SmallConversions, IntegersBooleansBlanks) {
    EXPECT_EQ(IntegerToText(-5), Text("-5"));
    EXPECT_EQ(IntegerToText(0), Text("0"));
    EXPECT_EQ(IntegerToText(kMin), Text("-2147483648"));
    EXPECT_EQ(IntegerToText(kMax), Text("2147483647"));
    EXPECT_EQ(BooleanToText(true), Text("\xD5\xE6"));   // true
    EXPECT_EQ(BooleanToText(false), Text("\xBC\xD9"));  // false
    EXPECT_EQ(BlankText(3), Text("   "));
    EXPECT_EQ(BlankText(0), Text());
    EXPECT_EQ(BlankText(-2), Text());
    EXPECT_EQ(TextLength("\xD6\xD0"
                         "a"),
              3);
}

TEST(TextValue, NeverHoldsZeroByte) {
    EXPECT_EQ(Text(std::string_view("ab\0c", 4)).size(), 2);
    EXPECT_EQ(Text(std::string("ab\0c", 4)).size(), 2);
    EXPECT_EQ(Text(static_cast<const char*>(nullptr)), Text());
}

}  // namespace
}  // namespace quorlith
