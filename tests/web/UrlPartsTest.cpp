#include <gtest/gtest.h>

#include <limits>

#include "Printers.h"
#include "web/UrlParts.h"

namespace quorlith {
namespace {

// "#引号", the placeholder for a double quote in a marker.
constexpr const char* kQuote = "#\xD2\xFD\xBA\xC5";

struct HostCase {
    const char* name;
    Text url;
    Text host;
};

class UrlHostTable : public testing::TestWithParam<HostCase> {};

TEST_P(UrlHostTable, Host) {
    EXPECT_EQ(UrlHost(GetParam().url), GetParam().host);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlHostTable,
    testing::Values(HostCase{"PortPathQueryLowerCased", "http://Host.Test:8080/a/b?x=1",
                             "host.test"},
                    HostCase{"Https", "https://host/x", "host"},
                    HostCase{"NoScheme", "host.test", "host.test"}, HostCase{"Empty", "", ""},
                    // Only the lower-case scheme is removed: "HTTP:" is cut at the colon.
                    HostCase{"UpperCaseSchemeKept", "HTTP://Host/x", "http"},
                    HostCase{"SchemeRemovedInTheMiddle", "ahttp://b.c/d", "ab.c"},
                    HostCase{"SecondSchemeInQueryRemovedButCut", "http://h/r?u=https://x", "h"},
                    HostCase{"HttpsInsideHttpRemovedFirst", "http://https://h/", "h"},
                    HostCase{"PortOnly", "http://h:81", "h"},
                    // A 0x2F after a lead byte is a second byte, not a slash.
                    HostCase{"SlashAsSecondByte", "http://\xB0/x/y", "\xB0/x"},
                    HostCase{"DoubleByteHostKept", "http://A\xD6\xD0/x", "a\xD6\xD0"}),
    [](const auto& info) { return info.param.name; });

struct PathCase {
    const char* name;
    Text url;
    Text path;
};

class UrlPathTable : public testing::TestWithParam<PathCase> {};

TEST_P(UrlPathTable, Path) {
    EXPECT_EQ(UrlPath(GetParam().url), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlPathTable,
    testing::Values(PathCase{"PathAndQuery", "http://Host.Test:8080/a/b?x=1", "/a/b?x=1"},
                    PathCase{"NoPath", "http://host", "/"},
                    PathCase{"HostFoundIgnoringCase", "http://HOST/x", "/x"},
                    PathCase{"NoScheme", "host/path", "/path"}, PathCase{"Empty", "", "/"},
                    PathCase{"PortNoPath", "http://host:81", "/"},
                    // A host that also occurs inside the scheme ("h" in "http") is looked for
                    // after the scheme, so the scheme's slashes never become the path.
                    PathCase{"HostInsideSchemeNoPath", "http://h:81", "/"},
                    PathCase{"HostInsideSchemeWithPath", "http://t/x?y", "/x?y"},
                    PathCase{"HostInsideHttpsScheme", "https://s/x", "/x"},
                    // The host of this URL is "http", found at position 1.
                    PathCase{"UpperCaseScheme", "HTTP://Host/x", "//Host/x"},
                    PathCase{"FragmentAndSecondSchemeKept", "http://host/r?u=http://x#frag",
                             "/r?u=http://x#frag"},
                    PathCase{"HttpsQuery", "http://host/r?u=https://x", "/r?u=https://x"},
                    PathCase{"HostMissingSearchesFromStart", "ahttp://b.c/d", "//b.c/d"}),
    [](const auto& info) { return info.param.name; });

struct PortCase {
    const char* name;
    Text url;
    int32_t port;
};

class UrlPortTable : public testing::TestWithParam<PortCase> {};

TEST_P(UrlPortTable, Port) {
    EXPECT_EQ(UrlPort(GetParam().url), GetParam().port);
}

INSTANTIATE_TEST_SUITE_P(Cases, UrlPortTable,
                         testing::Values(PortCase{"Written", "http://host.test:8080/a", 8080},
                                         PortCase{"None", "http://host.test/a", 80},
                                         PortCase{"UpperCaseSchemeNoPath", "HTTP://host:81", 81},
                                         PortCase{"NoSchemeWithPort", "host:8080", 8080},
                                         PortCase{"NoSchemeNoPort", "host", 80},
                                         PortCase{"EmptyPortText", "http://host:/x", 0},
                                         PortCase{"OtherScheme", "ftp://h:21/", 0},
                                         // "https:/" is not "http://": the authority is "https:".
                                         PortCase{"HttpsSchemeGivesZero", "https://h:8443/", 0},
                                         PortCase{"LeadingSlashEmptyAuthority", "/x:5", 80},
                                         PortCase{"ColonInPathIgnored", "http://h/x:90", 80},
                                         PortCase{"TrailingJunkIgnored", "http://h:8080x/", 8080},
                                         PortCase{"Negative", "http://h:-5/", -5},
                                         PortCase{"FullWidthDigits", "http://h:\xA3\xB8\xA3\xB0/",
                                                  80},
                                         PortCase{"TooLargeIsPinned", "http://h:99999999999/",
                                                  std::numeric_limits<int32_t>::max()},
                                         PortCase{"Empty", "", 80}),
                         [](const auto& info) { return info.param.name; });

struct BetweenCase {
    const char* name;
    Text text;
    Text left;
    Text right;
    std::optional<int32_t> start;
    bool caseSensitive;
    Text expected;
};

class TextBetweenTable : public testing::TestWithParam<BetweenCase> {};

TEST_P(TextBetweenTable, Cuts) {
    const BetweenCase& c = GetParam();
    EXPECT_EQ(TextBetween(c.text, c.left, c.right, c.start, c.caseSensitive), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextBetweenTable,
    testing::Values(
        BetweenCase{"AgentValueKeepsBlank", "User-Agent: Foo/1.0\r\nAccept: */*",
                    "User-Agent:", "\r\n", std::nullopt, false, " Foo/1.0"},
        BetweenCase{"DefaultIgnoresCase", "USER-AGENT: x\r\n", "User-Agent:", "\r\n", std::nullopt,
                    false, " x"},
        BetweenCase{"CaseSensitiveFlagMisses", "USER-AGENT: x\r\n", "User-Agent:", "\r\n",
                    std::nullopt, true, ""},
        BetweenCase{"FirstOccurrencesOnly", "a<b>c<d>", "<", ">", std::nullopt, false, "b"},
        BetweenCase{"QuotePlaceholder", "name=\"v\"", TextConcat("name=", kQuote), kQuote,
                    std::nullopt, false, "v"},
        // Only the markers are rewritten, never the text.
        BetweenCase{"PlaceholderInTextIsLiteral", TextConcat("name=", kQuote, "v", kQuote),
                    TextConcat("name=", kQuote), kQuote, std::nullopt, false, ""},
        BetweenCase{"LeftMarkerEndsText", "abc<", "<", ">", std::nullopt, false, ""},
        BetweenCase{"RightMarkerMissing", "a<b", "<", ">", std::nullopt, false, ""},
        BetweenCase{"LeftMarkerMissing", "ab>", "<", ">", std::nullopt, false, ""},
        BetweenCase{"EmptyLeftCutsFromStart", "ab>c", "", ">", std::nullopt, false, "ab"},
        BetweenCase{"EmptyRightGivesEmpty", "a<b>", "<", "", std::nullopt, false, ""},
        BetweenCase{"RightFollowsLeftAtOnce", "a<>b", "<", ">", std::nullopt, false, ""},
        // The start applies again inside the rest: the first '>' there is skipped.
        BetweenCase{"StartCountedWithinRest", "xx<a>bcd>e", "<", ">", 3, false, "a>bcd"},
        BetweenCase{"StartBeyondRestGivesEmpty", "<a><b>", "<", ">", 3, false, ""},
        BetweenCase{"MarkerOnSecondByteNotFound", "\xB0<a>", "<", ">", std::nullopt, false, ""}),
    [](const auto& info) { return info.param.name; });

struct BeforeCase {
    const char* name;
    Text text;
    Text marker;
    std::optional<int32_t> start;
    bool ignoreCase;
    Text expected;
};

class TextBeforeTable : public testing::TestWithParam<BeforeCase> {};

TEST_P(TextBeforeTable, Cuts) {
    const BeforeCase& c = GetParam();
    EXPECT_EQ(TextBefore(c.text, c.marker, c.start, c.ignoreCase), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextBeforeTable,
    testing::Values(BeforeCase{"CookiePair", "sid=XYZ; path=/", ";", std::nullopt, false,
                               "sid=XYZ"},
                    BeforeCase{"MissingMarkerGivesEmpty", "a=b", ";", std::nullopt, false, ""},
                    BeforeCase{"MarkerFirst", ";x", ";", std::nullopt, false, ""},
                    BeforeCase{"DefaultExactCase", "aXbxc", "x", std::nullopt, false, "aXb"},
                    BeforeCase{"IgnoreCaseFlag", "aXbxc", "x", std::nullopt, true, "a"},
                    BeforeCase{"FromStart", "a;b;c", ";", 3, false, "a;b"},
                    BeforeCase{"StartZeroIsOne", "a;b;c", ";", 0, false, "a"},
                    BeforeCase{"StartNegativeIsOne", "a;b;c", ";", -5, false, "a"},
                    BeforeCase{"NoPlaceholderRewrite", TextConcat("a", kQuote, "b"), kQuote,
                               std::nullopt, false, "a"},
                    BeforeCase{"Empty", "", ";", std::nullopt, false, ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorlith
