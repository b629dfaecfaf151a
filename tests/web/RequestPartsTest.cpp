// The request and response pieces that need no server: the agent text, the flag word, the header
// text with its defaults, the lines handed to libcurl, the Set-Cookie walk, the cookie store and
// the record in its stream.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "Printers.h"
#include "text/MemoryStream.h"
#include "web/CookieJar.h"
#include "web/RequestHeaders.h"
#include "web/RequestRecord.h"
#include "web/SetCookieWalk.h"

namespace quorlith {
namespace {

// The Accept line RequestHeaderText must add, CR LF included, when the caller's text holds no
// Accept; the expected strings below are built from it, so it must match the emitted bytes
// exactly.
const std::string kAccept =
    "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*\r\n";
constexpr const char* kUrl = "http://h.test/p";

TEST(IsSecureUrl, HttpsAnywhereInAnyCase) {
    EXPECT_TRUE(IsSecureUrl("https://h/"));
    EXPECT_TRUE(IsSecureUrl("HTTPS://h/"));
    EXPECT_TRUE(IsSecureUrl("http://h/r?u=https://x"));
    EXPECT_FALSE(IsSecureUrl("http://h/https"));
    EXPECT_FALSE(IsSecureUrl(""));
}

// name becomes the test's suffix through the lambda in the instantiation, so it may hold only
// letters, digits and underscores; the other tables use the same scheme.
struct AgentCase {
    const char* name;
    Text headers;
    Text agent;
};

class AgentTextTable : public testing::TestWithParam<AgentCase> {};

TEST_P(AgentTextTable, Agent) {
    EXPECT_EQ(AgentText(GetParam().headers), GetParam().agent);
}

// The name matches in any case and the value is trimmed on both sides; empty header text falls
// back to kDefaultAgent just as a missing line does.
INSTANTIATE_TEST_SUITE_P(
    Cases, AgentTextTable,
    testing::Values(
        AgentCase{.name = "NoLineGivesDefault", .headers = "X-A: 1\r\n", .agent = kDefaultAgent},
        AgentCase{.name = "ValueTrimmed",
                  .headers = "User-Agent:   Foo/1.0  \r\nX: y\r\n",
                  .agent = "Foo/1.0"},
        AgentCase{.name = "AnyLetterCase", .headers = "user-agent: low\r\n", .agent = "low"},
        // No CR LF after the value: no right marker, so no agent at all.
        AgentCase{.name = "LastLineWithoutCrLf", .headers = "X: y\r\nUser-Agent: Foo", .agent = ""},
        AgentCase{.name = "EmptyHeaders", .headers = "", .agent = kDefaultAgent}),
    [](const auto& test) { return test.param.name; });

// redirects and secure default to false, so each row names only what it turns on; flags is the
// whole expected word, compared exactly.
struct FlagCase {
    const char* name;
    Text cookies;
    bool redirects = false;
    bool secure = false;
    uint32_t flags;
};

class FlagWordTable : public testing::TestWithParam<FlagCase> {};

TEST_P(FlagWordTable, Flags) {
    const FlagCase& c = GetParam();
    EXPECT_EQ(RequestFlagWord(c.cookies, c.redirects, c.secure), c.flags);
}

// Most rows differ from Plain in one input, so a changed bit points at the input behind it. Cookie
// text counts only when it holds more than blanks: "   " gives Plain's word, unlike the header
// builder, which still writes a Cookie line for it.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlagWordTable,
    testing::Values(
        FlagCase{.name = "Plain", .cookies = "", .redirects = true, .flags = 0x80004010u},
        FlagCase{.name = "Secure",
                 .cookies = "",
                 .redirects = true,
                 .secure = true,
                 .flags = 0x80800010u},
        FlagCase{.name = "CookieText", .cookies = "a=1", .redirects = true, .flags = 0x80084010u},
        FlagCase{.name = "BlankCookieTextUsesStore",
                 .cookies = "   ",
                 .redirects = true,
                 .flags = 0x80004010u},
        FlagCase{.name = "NoRedirects", .cookies = "", .flags = 0x80204010u},
        FlagCase{
            .name = "EverythingSecure", .cookies = "a=1", .secure = true, .flags = 0x80A80010u}),
    [](const auto& test) { return test.param.name; });

struct HeaderCase {
    const char* name;
    Text headers;
    Text method;
    std::string body;
    Text cookies;
    std::string expected;
};

class HeaderTextTable : public testing::TestWithParam<HeaderCase> {};

// A POST with an empty body gets neither Content-Type nor Content-Length but keeps its Cookie
// line, and a PUT gets no Cookie line even with a body and cookies.
TEST_P(HeaderTextTable, Builds) {
    const HeaderCase& c = GetParam();
    EXPECT_EQ(RequestHeaderText(c.headers, kUrl, c.method, Bytes(c.body), c.cookies).str(),
              c.expected);
}

// The lines added after the caller's text when nothing suppresses them, in emitted order; rows
// where a caller line suppresses one spell their expectation out by hand.
const std::string kDefaults = kAccept + "Referer: " + kUrl + "\r\n" + "Accept-Language: zh-cn\r\n";

// The caller's text comes first, unchanged, so an unterminated last line runs into the Accept
// line. Text found anywhere suppresses a default: "RefererNo" is cut out and drops the Referer,
// "refererno" in a value stays yet drops it too, and a caller's lower-case referer line stands
// alone. GET cookie text, even blanks, adds a Cookie line plus the closing blank line; a POST body
// adds Content-Type unless the caller gave one, and Content-Length, 7 for "a=1&b=2".
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderTextTable,
    testing::Values(
        HeaderCase{.name = "GetDefaults",
                   .headers = "",
                   .method = "GET",
                   .body = "",
                   .cookies = "",
                   .expected = kDefaults},
        HeaderCase{.name = "CallerLinesFirst",
                   .headers = "X-A: 1\r\n",
                   .method = "GET",
                   .body = "",
                   .cookies = "",
                   .expected = "X-A: 1\r\n" + kDefaults},
        HeaderCase{.name = "NoFinalCrLfGlues",
                   .headers = "X-A: 1",
                   .method = "GET",
                   .body = "",
                   .cookies = "",
                   .expected = "X-A: 1" + kDefaults},
        // "Accept" inside "Accept-Language" stops the Accept default as well.
        HeaderCase{.name = "AcceptLanguageStopsBoth",
                   .headers = "Accept-Language: en\r\n",
                   .method = "GET",
                   .body = "",
                   .cookies = "",
                   .expected = std::string("Accept-Language: en\r\nReferer: ") + kUrl + "\r\n"},
        HeaderCase{.name = "RefererNoRemovedAndNoReferer",
                   .headers = "X: 1\r\nRefererNo",
                   .method = "GET",
                   .body = "",
                   .cookies = "",
                   .expected = "X: 1\r\n" + kAccept + "Accept-Language: zh-cn\r\n"},
        HeaderCase{.name = "RefererNoOtherCaseStaysAndStops",
                   .headers = "X: refererno\r\n",
                   .method = "GET",
                   .body = "",
                   .cookies = "",
                   .expected = "X: refererno\r\n" + kAccept + "Accept-Language: zh-cn\r\n"},
        HeaderCase{.name = "CallerRefererKept",
                   .headers = "referer: x\r\n",
                   .method = "GET",
                   .body = "",
                   .cookies = "",
                   .expected = "referer: x\r\n" + kAccept + "Accept-Language: zh-cn\r\n"},
        HeaderCase{.name = "GetCookieEndsBlock",
                   .headers = "",
                   .method = "GET",
                   .body = "",
                   .cookies = "a=1",
                   .expected = kDefaults + "Cookie: a=1\r\n\r\n"},
        HeaderCase{.name = "BlankCookieTextStillALine",
                   .headers = "",
                   .method = "GET",
                   .body = "",
                   .cookies = "  ",
                   .expected = kDefaults + "Cookie:   \r\n\r\n"},
        HeaderCase{
            .name = "PostBody",
            .headers = "",
            .method = "POST",
            .body = "a=1&b=2",
            .cookies = "",
            .expected = kDefaults +
                        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 7\r\n"},
        HeaderCase{.name = "PostBodyWithCookie",
                   .headers = "",
                   .method = "POST",
                   .body = "xy",
                   .cookies = "c=3",
                   .expected = kDefaults +
                               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                               "2\r\nCookie: c=3\r\n\r\n"},
        HeaderCase{
            .name = "PostOwnContentType",
            .headers = "Content-Type: text/plain\r\n",
            .method = "POST",
            .body = "xy",
            .cookies = "",
            .expected = "Content-Type: text/plain\r\n" + kDefaults + "Content-Length: 2\r\n"},
        HeaderCase{.name = "PostEmptyBodyOnlyCookie",
                   .headers = "",
                   .method = "POST",
                   .body = "",
                   .cookies = "c=3",
                   .expected = kDefaults + "Cookie: c=3\r\n\r\n"},
        HeaderCase{.name = "OtherMethodNoCookieLine",
                   .headers = "",
                   .method = "PUT",
                   .body = "xy",
                   .cookies = "c=3",
                   .expected = kDefaults}),
    [](const auto& test) { return test.param.name; });

struct LinesCase {
    const char* name;
    Text text;
    bool proxied = false;
    std::vector<std::string> lines;
};

class CurlHeaderLinesTable : public testing::TestWithParam<LinesCase> {};

TEST_P(CurlHeaderLinesTable, Lines) {
    const LinesCase& c = GetParam();
    EXPECT_EQ(CurlHeaderLines(c.text, c.proxied), c.lines);
}

// Every result ends with "Accept:", "Expect:" and "Content-Type:", plus "Proxy-Connection:" when
// proxied; in libcurl's header list a name with nothing after the colon removes a header libcurl
// would add, and "Name;" sends an empty one, hence "X-Empty;". Caller lines keep their order;
// empty lines, blank Cookie lines and Content-Length in any case are dropped, and a glued line is
// not split.
INSTANTIATE_TEST_SUITE_P(
    Cases, CurlHeaderLinesTable,
    testing::Values(
        LinesCase{.name = "Empty", .text = "", .lines = {"Accept:", "Expect:", "Content-Type:"}},
        LinesCase{.name = "Proxied",
                  .text = "",
                  .proxied = true,
                  .lines = {"Accept:", "Expect:", "Content-Type:", "Proxy-Connection:"}},
        LinesCase{.name = "LinesInOrderEmptyLinesDropped",
                  .text = "A: 1\r\nB: 2\r\n\r\n",
                  .lines = {"A: 1", "B: 2", "Accept:", "Expect:", "Content-Type:"}},
        LinesCase{.name = "GluedLineStaysOne",
                  .text = "X: 1Accept: */*\r\n",
                  .lines = {"X: 1Accept: */*", "Accept:", "Expect:", "Content-Type:"}},
        LinesCase{.name = "BlankValueSentEmpty",
                  .text = "X-Empty:  \r\n",
                  .lines = {"X-Empty;", "Accept:", "Expect:", "Content-Type:"}},
        LinesCase{.name = "BlankCookieDropped",
                  .text = "Cookie:   \r\n\r\n",
                  .lines = {"Accept:", "Expect:", "Content-Type:"}},
        LinesCase{.name = "ContentLengthLeftToLibcurl",
                  .text = "Content-Type: a/b\r\ncontent-length: 7\r\n",
                  .lines = {"Content-Type: a/b", "Accept:", "Expect:", "Content-Type:"}},
        // A lone CR or LF inside the text must not reach the wire inside a header line.
        LinesCase{.name = "LoneLineBreaksSplit",
                  .text = "A: 1\nB: 2\rC: 3",
                  .lines = {"A: 1", "B: 2", "C: 3", "Accept:", "Expect:", "Content-Type:"}}),
    [](const auto& test) { return test.param.name; });

// cookies is the text SetCookieWalk returns; named lists each appended SetCookieLine as name and
// data, in order of appearance.
struct WalkCase {
    const char* name;
    Text raw;
    Text cookies;
    std::vector<std::pair<std::string, std::string>> named;
};

class SetCookieWalkTable : public testing::TestWithParam<WalkCase> {};

TEST_P(SetCookieWalkTable, Walks) {
    const WalkCase& c = GetParam();
    std::vector<SetCookieLine> lines;
    EXPECT_EQ(SetCookieWalk(c.raw, &lines), c.cookies);
    std::vector<std::pair<std::string, std::string>> named;
    for (const SetCookieLine& line : lines) named.emplace_back(line.name.str(), line.data.str());
    EXPECT_EQ(named, c.named);
}

// Trace of MarkerInsideLine: dropping the line's first 12 bytes leaves ": a=1; p"; the returned
// text runs to the first ';' inclusive, ": a=1;", and the first '=' splits name ": a" from data
// "1; p". Without ';' only ";" is returned; without '=' the name is empty and all of it is data.
// The marker needs its blank and matches in any case.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetCookieWalkTable,
    testing::Values(
        WalkCase{
            .name = "None", .raw = "HTTP/1.1 200 OK\r\nX: y\r\n\r\n", .cookies = "", .named = {}},
        WalkCase{
            .name = "TwoInOrder",
            .raw =
                "HTTP/1.1 200 OK\r\nSet-Cookie: sid=XYZ; path=/\r\nSet-Cookie: lang=zh; x\r\n\r\n",
            .cookies = "sid=XYZ;lang=zh;",
            .named = {{"sid", "XYZ; path=/"}, {"lang", "zh; x"}}},
        WalkCase{.name = "LowerCase",
                 .raw = "set-cookie: sid=1; path=/\r\n",
                 .cookies = "sid=1;",
                 .named = {{"sid", "1; path=/"}}},
        WalkCase{.name = "NoSemicolonGivesEmptyPair",
                 .raw = "Set-Cookie: a=b\r\n",
                 .cookies = ";",
                 .named = {{"a", "b"}}},
        WalkCase{.name = "NoEqualsWholeLineIsData",
                 .raw = "Set-Cookie: flag;x\r\n",
                 .cookies = "flag;",
                 .named = {{"", "flag;x"}}},
        // The marker may stand anywhere, yet the line's first 12 bytes are what goes.
        WalkCase{.name = "MarkerInsideLine",
                 .raw = "X-Set-Cookie: a=1; p\r\n",
                 .cookies = ": a=1;",
                 .named = {{": a", "1; p"}}},
        WalkCase{.name = "NeedsTheBlank", .raw = "Set-Cookie:a=1;\r\n", .cookies = "", .named = {}},
        // 0x1A is an ordinary byte: the walk goes on past it.
        WalkCase{.name = "MarkerByteDoesNotStop",
                 .raw = "X: \x1A\r\nSet-Cookie: a=1;\r\n",
                 .cookies = "a=1;",
                 .named = {{"a", "1;"}}},
        WalkCase{.name = "LastLineWithoutLf",
                 .raw = "Set-Cookie: a=1; p",
                 .cookies = "a=1;",
                 .named = {{"a", "1; p"}}}),
    [](const auto& test) { return test.param.name; });

// The jar is shared state behind free functions, so it is cleared before and after each test: none
// sees lines left by another, in whatever order they run.
class CookieJarTest : public testing::Test {
protected:
    void SetUp() override { CookieJarClear(); }
    void TearDown() override { CookieJarClear(); }
};

// Lines are tab-separated: host, subdomain flag, path, secure flag, expiry, name, value, as in
// libcurl's cookie file. Domain is ignored, path=/x is kept, secure gives TRUE, no expiry gives 0,
// and the value stops at the first ';'.
TEST_F(CookieJarTest, SetCookieBindsToTheHostAlone) {
    EXPECT_TRUE(CookieJarSetCookie("a.test", "sid", "XYZ; path=/x; Domain=b.test; secure"));
    EXPECT_EQ(CookieJarLines(), std::vector<std::string>{"a.test\tFALSE\t/x\tTRUE\t0\tsid\tXYZ"});
}

// An IPv6 host's cookies are bound to the bare address, the name libcurl's cookie engine
// matches a bracketed host against; the bracketed form names no host a line can hold.
TEST_F(CookieJarTest, Ipv6HostIsTheBareAddress) {
    EXPECT_TRUE(CookieJarSetCookie("::1", "sid", "1"));
    EXPECT_FALSE(CookieJarSetCookie("[::1]", "sid", "2"));
    EXPECT_EQ(CookieJarLines(), std::vector<std::string>{"::1\tFALSE\t/\tFALSE\t0\tsid\t1"});
    EXPECT_EQ(CookieSet(CookieJarLines()).LinesFor("::1").size(), 1u);
}

// Same host, path and name, so the second call replaces the first; name and value are trimmed, and
// the path "relative" falls back to "/".
TEST_F(CookieJarTest, SetCookieDefaultsAndReplaces) {
    EXPECT_TRUE(CookieJarSetCookie("a.test", "sid", "1"));
    EXPECT_TRUE(CookieJarSetCookie("a.test", " sid ", " 2 ; path=relative"));
    EXPECT_EQ(CookieJarLines(), std::vector<std::string>{"a.test\tFALSE\t/\tFALSE\t0\tsid\t2"});
}

// A removal still returns true, and an empty value is accepted for it.
TEST_F(CookieJarTest, ExpiryInThePastRemoves) {
    EXPECT_TRUE(CookieJarSetCookie("a.test", "sid", "1"));
    EXPECT_TRUE(CookieJarSetCookie("a.test", "sid", "; expires=Thu, 01 Jan 1970 00:00:01 GMT"));
    EXPECT_TRUE(CookieJarLines().empty());
    EXPECT_TRUE(CookieJarSetCookie("a.test", "sid", "1"));
    EXPECT_TRUE(CookieJarSetCookie("a.test", "sid", "gone; Max-Age=0"));
    EXPECT_TRUE(CookieJarLines().empty());
}

TEST_F(CookieJarTest, MaxAgeSetsExpiry) {
    const long long before = static_cast<long long>(std::time(nullptr));
    EXPECT_TRUE(CookieJarSetCookie("a.test", "sid", "1; max-age=100"));
    const std::vector<std::string> lines = CookieJarLines();
    ASSERT_EQ(lines.size(), 1u);
    // The searched text is nine characters, so +9 lands on the expiry field and stoll stops at the
    // tab after it; the upper bound below gives the clock two seconds.
    const long long expires = std::stoll(lines[0].substr(lines[0].find("\t/\tFALSE\t") + 9));
    EXPECT_GE(expires, before + 100);
    EXPECT_LE(expires, before + 102);
}

// Each refusal returns false and leaves the jar empty: an empty name, a tab in name or value, a
// name starting with '#', an empty host, a host with a blank.
TEST_F(CookieJarTest, RefusesWhatALineCannotHold) {
    EXPECT_FALSE(CookieJarSetCookie("a.test", "", "v"));
    EXPECT_FALSE(CookieJarSetCookie("a.test", "kie: a\tb", "v"));
    EXPECT_FALSE(CookieJarSetCookie("a.test", "#x", "v"));
    EXPECT_FALSE(CookieJarSetCookie("a.test", "n", "v\tw"));
    EXPECT_FALSE(CookieJarSetCookie("", "n", "v"));
    EXPECT_FALSE(CookieJarSetCookie("bad host", "n", "v"));
    EXPECT_TRUE(CookieJarLines().empty());
}

// CookieJarMerge takes the lines an exchange loaded and those it ended with, and applies only the
// difference: the last call drops a, which it loaded and lost, leaves c2 because its own c came
// back unchanged, and keeps b, which it never saw.
TEST_F(CookieJarTest, MergeKeepsWhatOthersChanged) {
    const std::string a = "h\tFALSE\t/\tFALSE\t0\ta\t1";
    const std::string b = "h\tFALSE\t/\tFALSE\t0\tb\t2";
    const std::string c = "h\tFALSE\t/\tFALSE\t0\tc\t3";
    const std::string c2 = "h\tFALSE\t/\tFALSE\t0\tc\t33";
    CookieJarMerge({}, {a, c});
    // This exchange loaded a and c, then its server deleted a and changed nothing else; another
    // exchange meanwhile stored b and changed c.
    CookieJarMerge({}, {b});
    CookieJarMerge({c}, {c2});
    CookieJarMerge({a, c}, {c});
    EXPECT_EQ(CookieJarLines(), (std::vector<std::string>{b, c2}));
}

// Keys ignore the value and the #HttpOnly_ prefix, so plain replaces httpOnly; a comment or a line
// with too few fields keys to "" and the merge skips it, as with "not a cookie".
TEST_F(CookieJarTest, MergeIdentifiesByDomainFlagPathAndName) {
    const std::string httpOnly = "#HttpOnly_h\tFALSE\t/\tFALSE\t0\ta\t1";
    const std::string plain = "h\tFALSE\t/\tFALSE\t0\ta\t2";
    const std::string otherPath = "h\tFALSE\t/x\tFALSE\t0\ta\t3";
    const std::string subdomains = ".h\tTRUE\t/\tFALSE\t0\ta\t4";
    EXPECT_EQ(CookieLineKey(httpOnly), CookieLineKey(plain));
    EXPECT_NE(CookieLineKey(plain), CookieLineKey(otherPath));
    EXPECT_NE(CookieLineKey(plain), CookieLineKey(subdomains));
    EXPECT_EQ(CookieLineKey("# a comment"), "");
    EXPECT_EQ(CookieLineKey("h\tFALSE\t/"), "");
    CookieJarMerge({}, {httpOnly, otherPath, "not a cookie"});
    CookieJarMerge({}, {plain});
    EXPECT_EQ(CookieJarLines(), (std::vector<std::string>{plain, otherPath}));
}

// The jar holds host-bound lines only: a line for a domain and its subdomains, however it came,
// is never stored, so no cookie can reach a host other than the one that set it.
TEST_F(CookieJarTest, LinesForMoreThanOneHostAreNeverStored) {
    // A leading dot alone, or a TRUE subdomain flag alone, is enough to drop a line, as the last
    // two lines show.
    const std::string own = "a.example.test\tFALSE\t/\tFALSE\t0\ta\t1";
    CookieJarMerge(
        {}, {own, ".example.test\tTRUE\t/\tFALSE\t0\tb\t2", "example.test\tTRUE\t/\tFALSE\t0\tc\t3",
             ".example.test\tFALSE\t/\tFALSE\t0\td\t4"});
    EXPECT_EQ(CookieJarLines(), std::vector<std::string>{own});
}

// 9223372036854775807 is the largest signed 64-bit value; a Max-Age equal to it or too large to
// parse stores exactly that expiry, and << seconds names the input that failed.
TEST_F(CookieJarTest, MaxAgeBeyondTheLargestExpirySaturates) {
    for (const char* seconds : {"9223372036854775807", "99999999999999999999999"}) {
        CookieJarClear();
        EXPECT_TRUE(
            CookieJarSetCookie("a.test", "sid", Text(std::string("1; Max-Age=") + seconds)));
        EXPECT_EQ(CookieJarLines(),
                  std::vector<std::string>{"a.test\tFALSE\t/\tFALSE\t9223372036854775807\tsid\t1"})
            << seconds;
    }
    // As far below: already expired.
    EXPECT_TRUE(CookieJarSetCookie("a.test", "sid", "1; Max-Age=-99999999999999999999999"));
    EXPECT_TRUE(CookieJarLines().empty());
}

// Hosts match without case and are stored in lower case; LinesFor returns only that exact host's
// lines, so b.a.test gets just z and w, set on test, never shows for a.test, while size counts all
// four.
TEST(CookieSet, LinesForOneHostOnly) {
    CookieSet set;
    EXPECT_TRUE(set.SetCookie("a.test", "x", "1"));
    EXPECT_TRUE(set.SetCookie("A.test", "y", "2; path=/p"));
    EXPECT_TRUE(set.SetCookie("b.a.test", "z", "3"));
    EXPECT_TRUE(set.SetCookie("test", "w", "4"));
    EXPECT_EQ(set.LinesFor("A.TEST"),
              (std::vector<std::string>{"a.test\tFALSE\t/\tFALSE\t0\tx\t1",
                                        "a.test\tFALSE\t/p\tFALSE\t0\ty\t2"}));
    EXPECT_EQ(set.LinesFor("b.a.test").size(), 1u);
    EXPECT_TRUE(set.LinesFor("c.test").empty());
    EXPECT_EQ(set.size(), 4u);
}

// Each test gets a fresh stream; handle 0 is one that reading refuses, as the last test checks.
class RecordTest : public testing::Test {
protected:
    void SetUp() override { stream = StreamOpen(); }
    void TearDown() override { StreamClose(stream); }
    StreamHandle stream = 0;
};

// Missing items are padded with empty ones up to kRecordSlots.
TEST_F(RecordTest, ShortRecordIsPadded) {
    ASSERT_TRUE(
        StreamWriteList(stream, {Bytes(std::string_view("u")), Bytes(std::string_view("GET"))}));
    RequestRecord record;
    ASSERT_TRUE(ReadRequestRecord(stream, record));
    ASSERT_EQ(record.size(), kRecordSlots);
    EXPECT_EQ(record[0].str(), "u");
    EXPECT_EQ(record[1].str(), "GET");
    for (size_t i = 2; i < kRecordSlots; ++i) EXPECT_TRUE(record[i].empty()) << i;
}

// The record keeps the first kRecordSlots of nine items, record[6] being "g"; a one-item record is
// written back full, so after a rewind kRecordSlots items read with "x" first and empties after.
TEST_F(RecordTest, LongRecordIsCutAndWrittenBackAsSeven) {
    std::vector<Bytes> nine;
    for (int i = 0; i < 9; ++i) nine.emplace_back(std::string(1, static_cast<char>('a' + i)));
    ASSERT_TRUE(StreamWriteList(stream, nine));
    RequestRecord record;
    ASSERT_TRUE(ReadRequestRecord(stream, record));
    ASSERT_EQ(record.size(), kRecordSlots);
    EXPECT_EQ(record[6].str(), "g");
    ASSERT_TRUE(WriteRequestRecord(stream, RequestRecord{Bytes(std::string_view("x"))}));
    std::vector<Bytes> back(kRecordSlots);
    ASSERT_TRUE(StreamRewind(stream));
    ASSERT_TRUE(StreamReadList(stream, back));
    EXPECT_EQ(back[0].str(), "x");
    EXPECT_TRUE(back[6].empty());
}

// A failed read empties the record instead of leaving "old" in it.
TEST_F(RecordTest, CutItemIsUnreadable) {
    // A length of 100 with only three bytes behind it.
    ASSERT_TRUE(StreamWriteList(stream, {Bytes(std::string_view("abc"))}));
    ASSERT_TRUE(StreamRewind(stream));
    ASSERT_TRUE(StreamWriteText(stream, "\x64"));
    RequestRecord record{Bytes(std::string_view("old"))};
    EXPECT_FALSE(ReadRequestRecord(stream, record));
    EXPECT_TRUE(record.empty());
    EXPECT_FALSE(ReadRequestRecord(StreamHandle{0}, record));
}

}  // namespace
}  // namespace quorlith
