// The character-aware search, through the two operations built on it: TextFind's table of cases,
// then TextFind and TextReplace against a plain character-by-character scan on random and
// contrived inputs.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "RepeatedText.h"
#include "text/Text.h"

namespace quorlith {
namespace {

// --- TextFind --------------------------------------------------------------------------------

struct FindCase {
    const char* name;
    Text text;
    Text sought;
    // Absent starts at the first byte; any value below 1 is treated as 1.
    std::optional<int32_t> start = std::nullopt;
    bool ignoreCase = false;
    // The 1-based byte position of the match, or -1 when there is none.
    int32_t expected;
};

class TextFindTable : public testing::TestWithParam<FindCase> {};

TEST_P(TextFindTable, FindsAtCharacterBoundaries) {
    const FindCase& c = GetParam();
    EXPECT_EQ(TextFind(c.text, c.sought, c.start, c.ignoreCase), c.expected);
}

// A single "x" puts each of the 5000 two-byte characters at an odd 0-based offset, 10001 bytes in
// all; the LongRun rows rely on this pairing.
const Text kLongRun = TextConcat("x", Repeat("\xD6\xD0", 5000));  // "x" and 5000 times 中

// Positions are 1-based bytes, and the scan steps two bytes past any byte of 0x80 or more, so a
// match may only start where a character starts. In StartShiftsPairing, start 2 begins at the byte
// 0xB1, which pairs with 0xB2 and matches at 2; scanning from the first byte steps over that pair,
// as AcrossCharactersNotFound shows. LongRunOddOffset visits 0-based offsets 0, 1, 3 and so on up
// to 10001, and finds the last pair at 1-based 10002.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextFindTable,
    testing::Values(
        // the empty sought text: 1 when the range holds a byte, never the start position
        FindCase{
            .name = "EmptySoughtFromOne", .text = "abc", .sought = "", .start = 1, .expected = 1},
        FindCase{.name = "EmptySoughtFromTwoStillOne",
                 .text = "abc",
                 .sought = "",
                 .start = 2,
                 .expected = 1},
        FindCase{.name = "EmptySoughtNoStart", .text = "abc", .sought = "", .expected = 1},
        FindCase{.name = "EmptySoughtInEmpty", .text = "", .sought = "", .expected = -1},
        FindCase{
            .name = "EmptySoughtPastEnd", .text = "abc", .sought = "", .start = 4, .expected = -1},
        // positions and clamping
        FindCase{.name = "FromFourFindsSecond",
                 .text = "abcabc",
                 .sought = "c",
                 .start = 4,
                 .expected = 6},
        FindCase{
            .name = "StartOnMatch", .text = "abcabc", .sought = "a", .start = 4, .expected = 4},
        FindCase{.name = "StartZeroIsFirstByte",
                 .text = "abc",
                 .sought = "a",
                 .start = 0,
                 .expected = 1},
        FindCase{.name = "StartNegativeIsFirstByte",
                 .text = "abc",
                 .sought = "a",
                 .start = -7,
                 .expected = 1},
        FindCase{.name = "StartPastEnd", .text = "abc", .sought = "c", .start = 9, .expected = -1},
        FindCase{.name = "StartMaxInt",
                 .text = "abc",
                 .sought = "c",
                 .start = std::numeric_limits<int32_t>::max(),
                 .expected = -1},
        FindCase{.name = "MatchAtEnd", .text = "abcd", .sought = "cd", .expected = 3},
        FindCase{.name = "SoughtLongerThanText", .text = "ab", .sought = "abc", .expected = -1},
        FindCase{.name = "NotFound", .text = "abc", .sought = "d", .expected = -1},
        // character stepping
        FindCase{.name = "SecondByteNeverStartsMatch",
                 .text = "\xB0"
                         "A",
                 .sought = "A",
                 .expected = -1},
        FindCase{.name = "AfterTwoByteCharacter",
                 .text = "\xB0"
                         "AA",
                 .sought = "A",
                 .expected = 3},
        FindCase{.name = "ScanBeginsOnSecondByte",
                 .text = "\xB0"
                         "AB",
                 .sought = "A",
                 .start = 2,
                 .expected = 2},
        FindCase{.name = "StartShiftsPairing",
                 .text = "\xB0\xB1\xB2",
                 .sought = "\xB1\xB2",
                 .start = 2,
                 .expected = 2},
        FindCase{.name = "AcrossCharactersNotFound",
                 .text = "\xB0\xB1\xB2\xB3",
                 .sought = "\xB1\xB2",
                 .expected = -1},
        FindCase{.name = "WholeCharacterFound",
                 .text = "\xB0\xB1\xB2\xB3",
                 .sought = "\xB2\xB3",
                 .expected = 3},
        FindCase{.name = "LoneLeadAtEndFound", .text = "a\xB0", .sought = "\xB0", .expected = 2},
        FindCase{.name = "LoneLeadAtEndStopsScan", .text = "a\xB0", .sought = "x", .expected = -1},
        FindCase{.name = "LongRunOddOffset",
                 .text = TextConcat(kLongRun, "\xD6Z"),
                 .sought = "\xD6Z",
                 .expected = 10002},
        FindCase{.name = "LongRunStraddleNotFound",
                 .text = kLongRun,
                 .sought = Repeat("\xD0\xD6", 10),
                 .expected = -1},
        FindCase{.name = "LongRunLongSought",
                 .text = kLongRun,
                 .sought = Repeat("\xD6\xD0", 10),
                 .expected = 2},
        FindCase{.name = "LongRunFromSecondByte",
                 .text = kLongRun,
                 .sought = Repeat("\xD0\xD6", 10),
                 .start = 3,
                 .expected = 3},
        // case folding, byte by byte, second bytes included
        FindCase{.name = "CaseSensitiveMiss", .text = "ABC", .sought = "bc", .expected = -1},
        FindCase{.name = "IgnoreCaseHit",
                 .text = "ABC",
                 .sought = "bc",
                 .ignoreCase = true,
                 .expected = 2},
        FindCase{.name = "IgnoreCaseSoughtUpper",
                 .text = "abc",
                 .sought = "BC",
                 .ignoreCase = true,
                 .expected = 2},
        FindCase{.name = "IgnoreCaseFoldsSecondBytes",
                 .text = "\xB0\x41",
                 .sought = "\xB0\x61",
                 .ignoreCase = true,
                 .expected = 1},
        FindCase{.name = "ExactKeepsSecondBytes",
                 .text = "\xB0\x41",
                 .sought = "\xB0\x61",
                 .expected = -1},
        FindCase{.name = "FullWidthLettersNotFolded",
                 .text = "\xA3\xC1",
                 .sought = "\xA3\xE1",
                 .ignoreCase = true,
                 .expected = -1},
        FindCase{.name = "IgnoreCaseLongSought",
                 .text = TextConcat("xx", Repeat("AbCd", 8)),
                 .sought = Repeat("aBcD", 5),
                 .ignoreCase = true,
                 .expected = 3},
        FindCase{.name = "IgnoreCaseSecondByteNoMatch",
                 .text = "\xB0"
                         "Ab",
                 .sought = "ab",
                 .ignoreCase = true,
                 .expected = -1}),
    [](const auto& test) { return test.param.name; });

// --- the fast search against the plain character-by-character scan ---------------------------
//
// The scans below follow the documented steps literally, one character at a time. The fast
// implementations must agree with them on every input.

bool BytesMatch(std::string_view text, size_t p, std::string_view sought, bool fold) {
    // Compares sought with the bytes at the 0-based offset p, which must have at least
    // sought.size() bytes after it. Folding lowers only A to Z, on every byte, so second bytes of
    // two-byte characters fold too and bytes of 0x80 or more never do.
    for (size_t i = 0; i < sought.size(); ++i) {
        unsigned char a = static_cast<unsigned char>(text[p + i]);
        unsigned char b = static_cast<unsigned char>(sought[i]);
        if (fold) {
            // Adding 32 turns an ASCII capital into its small letter.
            if (a >= 'A' && a <= 'Z') a += 32;
            if (b >= 'A' && b <= 'Z') b += 32;
        }
        if (a != b) return false;
    }
    return true;
}

// Follows TextFind's rules one step at a time and returns a 1-based position or -1. Worked
// example: for the byte 0xB0 then "A", with sought "A", offset 0 fails and is a lead byte, so the
// scan jumps to 2; fewer than one byte remains, so the result is -1.
int32_t ReferenceFind(std::string_view text, std::string_view sought, std::optional<int32_t> start,
                      bool ignoreCase) {
    // Lengths and positions are held in int64_t so arithmetic on a start near the int32_t maximum
    // stays exact.
    const int64_t length = static_cast<int64_t>(text.size());
    const int64_t f = static_cast<int64_t>(sought.size());
    // An absent, zero or negative start scans from offset 0; start 4 scans from offset 3.
    int64_t p = start ? (*start < 1 ? 0 : int64_t{*start} - 1) : 0;
    // An empty sought text is found at 1, not at the start, whenever the scan begins inside the
    // text: start 2 in "abc" gives 1, start 4 gives -1, and empty text gives -1.
    if (f == 0) return p < length ? 1 : -1;
    // Stops once fewer bytes remain than the sought text holds.
    while (length - p >= f) {
        if (BytesMatch(text, static_cast<size_t>(p), sought, ignoreCase))
            return static_cast<int32_t>(p + 1);
        // A byte of 0x80 or more leads a two-byte character, so the byte after it is never tried
        // as a match start.
        if (static_cast<unsigned char>(text[static_cast<size_t>(p)]) >= 0x80) {
            // A lead byte in the last position has no second byte, and the scan ends there with no
            // match.
            if (p + 1 == length) return -1;
            p += 2;
        } else {
            p += 1;
        }
    }
    return -1;
}

// Copies the text, putting the replacement in for matches found by the same character stepping as
// ReferenceFind; the start only moves where matching begins, and the bytes before it are copied
// unchanged. Worked example: "abcabc" with sought "b", replacement "#", start 3 and count 1 copies
// "ab", then c and a, replaces the b at offset 4, stops, and appends the tail, giving "abca#c".
std::string ReferenceReplace(std::string_view text, std::string_view sought,
                             std::string_view replacement, int32_t start, int32_t count,
                             bool caseSensitive) {
    const int64_t length = static_cast<int64_t>(text.size());
    const int64_t f = static_cast<int64_t>(sought.size());
    const int64_t b = start < 1 ? 0 : int64_t{start} - 1;
    // Empty text, an empty sought text, a start past the end or a zero count leave the text as it
    // is.
    if (length == 0 || f == 0 || b >= length || count == 0) return std::string(text);
    std::string out(text.substr(0, static_cast<size_t>(b)));
    int64_t p = b;
    while (length - p >= f) {
        if (BytesMatch(text, static_cast<size_t>(p), sought, !caseSensitive)) {
            out.append(replacement);
            // A replaced match is skipped whole, so its bytes are never retried and matches never
            // overlap.
            p += f;
            // Only a positive count is decremented, so a negative count never reaches zero and
            // every match is replaced.
            if (count > 0 && --count == 0) break;
        } else if (static_cast<unsigned char>(text[static_cast<size_t>(p)]) >= 0x80) {
            if (p + 1 == length) {
                p = length;
                break;
            }
            // Both bytes of a two-byte character are copied together.
            out.append(text.substr(static_cast<size_t>(p), 2));
            p += 2;
        } else {
            out.push_back(text[static_cast<size_t>(p)]);
            p += 1;
        }
    }
    // Copies whatever lies past the last position the loop reached, including the rest of the text
    // after the count ran out.
    out.append(text.substr(static_cast<size_t>(p)));
    return out;
}

// Draws random texts and sought texts from one seeded generator and compares TextFind and
// TextReplace with the scans above.
class FastSearchAgainstReference : public testing::Test {
protected:
    // Lead bytes, a full-width space, letters in both cases, a second-byte-only letter.
    std::string RandomBytes(size_t n) {
        static constexpr char kAlphabet[] =
            "\xB0\xD6\xA1\xC1"
            "aAbBx";
        // sizeof counts the literal's ending zero, so the highest index is sizeof minus 2 and the
        // zero is never drawn: nine bytes, indices 0 to 8.
        std::uniform_int_distribution<int> pick(0, sizeof kAlphabet - 2);
        std::string s;
        for (size_t i = 0; i < n; ++i) s.push_back(kAlphabet[pick(rng_)]);
        return s;
    }

    // Usually a piece of the text itself, so that matches at every parity are common.
    std::string RandomSought(const std::string& text, size_t maxLength) {
        // n may be 0, which covers the empty sought text.
        std::uniform_int_distribution<size_t> len(0, maxLength);
        const size_t n = len(rng_);
        // Four times in five, when the text is long enough, the sought text is a slice of it, so
        // the bytes occur at the slice's offset whether or not that offset is a character start.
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
        // Otherwise n random bytes from the same alphabet.
        return RandomBytes(n);
    }

    // Both ends are included.
    int32_t RandomInt(int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(rng_);
    }
    // True with chance k in n: Chance(1, 4) is true when a draw from 1 to 4 gives 1.
    bool Chance(int k, int n) { return RandomInt(1, n) <= k; }

    // A fixed seed draws the same inputs on every run, so a failure repeats.
    std::mt19937 rng_{20240611};
};

// 200000 rounds of texts up to 24 bytes and sought texts up to 5 bytes, with starts from -1 to two
// past the length, so clamped starts and starts past the end are reached.
TEST_F(FastSearchAgainstReference, ShortTexts) {
    for (int round = 0; round < 200000; ++round) {
        const std::string text = RandomBytes(static_cast<size_t>(RandomInt(0, 24)));
        const std::string sought = RandomSought(text, 5);
        const int32_t length = static_cast<int32_t>(text.size());
        // One start in four is absent.
        const std::optional<int32_t> start =
            Chance(1, 4) ? std::nullopt : std::optional<int32_t>(RandomInt(-1, length + 2));
        const bool fold = Chance(1, 2);
        ASSERT_EQ(TextFind(Text(text), Text(sought), start, fold),
                  ReferenceFind(text, sought, start, fold))
            << "text '" << text << "' sought '" << sought << "' start "
            << (start ? std::to_string(*start) : "absent") << " fold " << fold;

        // Up to three bytes, so an empty replacement that deletes matches is drawn too.
        const std::string replacement = RandomBytes(static_cast<size_t>(RandomInt(0, 3)));
        const int32_t from = RandomInt(-1, length + 1);
        // Counts from -2 to 3 take in unlimited (negative), none (zero) and limits that stop
        // before the last match.
        const int32_t count = RandomInt(-2, 3);
        // TextReplace takes a case-sensitive flag, the opposite sense of TextFind's, so the fold
        // flag is negated on both sides.
        ASSERT_EQ(TextReplace(Text(text), Text(sought), Text(replacement), from, count, !fold),
                  Text(ReferenceReplace(text, sought, replacement, from, count, !fold)))
            << "text '" << text << "' sought '" << sought << "' start " << from << " count "
            << count << " caseSensitive " << !fold;
    }
}

// Longer texts and sought texts of 16 bytes and more take the skipping search paths.
TEST_F(FastSearchAgainstReference, LongTextsAndLongSought) {
    // Texts up to 600 bytes with sought texts up to 40 bytes; the start stays within 40.
    for (int round = 0; round < 4000; ++round) {
        const std::string text = RandomBytes(static_cast<size_t>(RandomInt(0, 600)));
        std::string sought = RandomSought(text, 40);
        const std::optional<int32_t> start =
            Chance(1, 2) ? std::nullopt : std::optional<int32_t>(RandomInt(-1, 40));
        const bool fold = Chance(1, 2);
        ASSERT_EQ(TextFind(Text(text), Text(sought), start, fold),
                  ReferenceFind(text, sought, start, fold))
            << "text '" << text << "' sought '" << sought << "' fold " << fold;
        // TextReplace takes a plain start, so an absent one becomes 1, the first byte.
        const int32_t from = start.value_or(1);
        // Count -1 replaces every match; counts up to 4 may stop early.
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
        // An optional single-byte "q" in front moves every character to the other parity.
        std::string text = Chance(1, 2) ? "q" : "";
        std::uniform_int_distribution<int> pick(0, 2);
        // Every byte of these three characters is 0x80 or more, so only the scan's starting point
        // decides which bytes pair up.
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
        // Start 0 is clamped to the first byte, like 1.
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
    // In the run rows each offset is a long near miss: 30 a's and then "ba" agree with the run for
    // 30 bytes before failing. In the rows built from "x" and repeated D6 D0 characters, the D0 D6
    // pairs occur at many offsets, but each one begins on a second byte, so the scan must step
    // past them all.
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
    // Forty random texts of at least 5000 bytes, in runs of 1 to 40 equal bytes, either a or 0xD6;
    // a run of 0xD6 pairs with itself, so where characters start depends on each run's length.
    for (int i = 0; i < 40; ++i) {
        // Two-letter texts with runs: many partial matches of a long sought text.
        std::string text;
        while (text.size() < 5000)
            text.append(static_cast<size_t>(RandomInt(1, 40)), Chance(1, 2) ? 'a' : '\xD6');
        shapes.push_back({text, RandomSought(text, 60)});
    }
    for (const Shape& shape : shapes) {
        for (bool fold : {false, true}) {
            // Each shape runs with and without folding, from the first byte and from offset 1,
            // which shifts the pairing in the rows that begin with a two-byte character.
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

}  // namespace
}  // namespace quorlith
