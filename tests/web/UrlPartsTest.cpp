/*
 * Table-driven tests pin down how UrlHost, UrlPath, UrlPort and UrlAuthority split a URL,
 * including odd inputs whose results follow from plain text removal and search rather than full
 * URL parsing. Each table is a parameterised suite: a case struct holds a row name, the input URL
 * and the expected part, a one-line TEST_P compares the function's result with it, and
 * INSTANTIATE_TEST_SUITE_P lists the rows and names each generated test after the row's name
 * field. The UrlAuthority table also expects std::nullopt for URLs that function rejects.
 * IsBracketedIpv6 is checked with two plain loops, one over accepted host texts and one over
 * refused ones.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "Printers.h"
#include "web/UrlParts.h"

namespace quorlith {
namespace {

struct HostCase {
    // Becomes the generated test's name, so it must be unique within its table and made only of
    // letters, digits and underscores, as gtest requires.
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
    testing::Values(
        HostCase{.name = "PortPathQueryLowerCased",
                 .url = "http://Host.Test:8080/a/b?x=1",
                 .host = "host.test"},
        HostCase{.name = "Https", .url = "https://host/x", .host = "host"},
        HostCase{.name = "NoScheme", .url = "host.test", .host = "host.test"},
        HostCase{.name = "Empty", .url = "", .host = ""},
        // Only the lower-case scheme is removed: "HTTP:" is cut at the colon.
        HostCase{.name = "UpperCaseSchemeKept", .url = "HTTP://Host/x", .host = "http"},
        HostCase{.name = "SchemeRemovedInTheMiddle", .url = "ahttp://b.c/d", .host = "ab.c"},
        HostCase{.name = "SecondSchemeInQueryRemovedButCut",
                 .url = "http://h/r?u=https://x",
                 .host = "h"},
        HostCase{.name = "HttpsInsideHttpRemovedFirst", .url = "http://https://h/", .host = "h"},
        HostCase{.name = "PortOnly", .url = "http://h:81", .host = "h"},
        // A 0x2F after a lead byte is a second byte, not a slash.
        HostCase{.name = "SlashAsSecondByte", .url = "http://\xB0/x/y", .host = "\xB0/x"},
        HostCase{.name = "DoubleByteHostKept", .url = "http://A\xD6\xD0/x", .host = "a\xD6\xD0"}),
    [](const auto& test) { return test.param.name; });

struct PathCase {
    const char* name;
    Text url;
    Text path;
};

class UrlPathTable : public testing::TestWithParam<PathCase> {};

TEST_P(UrlPathTable, Path) {
    // When nothing follows the host, as in the Empty, NoPath and PortNoPath rows, UrlPath gives
    // "/" rather than an empty text.
    EXPECT_EQ(UrlPath(GetParam().url), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlPathTable,
    testing::Values(
        PathCase{
            .name = "PathAndQuery", .url = "http://Host.Test:8080/a/b?x=1", .path = "/a/b?x=1"},
        PathCase{.name = "NoPath", .url = "http://host", .path = "/"},
        PathCase{.name = "HostFoundIgnoringCase", .url = "http://HOST/x", .path = "/x"},
        PathCase{.name = "NoScheme", .url = "host/path", .path = "/path"},
        PathCase{.name = "Empty", .url = "", .path = "/"},
        PathCase{.name = "PortNoPath", .url = "http://host:81", .path = "/"},
        // A host that also occurs inside the scheme ("h" in "http") is looked for
        // after the scheme, so the scheme's slashes never become the path.
        PathCase{.name = "HostInsideSchemeNoPath", .url = "http://h:81", .path = "/"},
        PathCase{.name = "HostInsideSchemeWithPath", .url = "http://t/x?y", .path = "/x?y"},
        PathCase{.name = "HostInsideHttpsScheme", .url = "https://s/x", .path = "/x"},
        // The host of this URL is "http", found at position 1.
        PathCase{.name = "UpperCaseScheme", .url = "HTTP://Host/x", .path = "//Host/x"},
        PathCase{.name = "FragmentAndSecondSchemeKept",
                 .url = "http://host/r?u=http://x#frag",
                 .path = "/r?u=http://x#frag"},
        PathCase{
            .name = "HttpsQuery", .url = "http://host/r?u=https://x", .path = "/r?u=https://x"},
        PathCase{
            .name = "HostMissingSearchesFromStart", .url = "ahttp://b.c/d", .path = "//b.c/d"}),
    [](const auto& test) { return test.param.name; });

struct PortCase {
    const char* name;
    Text url;
    int32_t port;
};

class UrlPortTable : public testing::TestWithParam<PortCase> {};

TEST_P(UrlPortTable, Port) {
    EXPECT_EQ(UrlPort(GetParam().url), GetParam().port);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlPortTable,
    testing::Values(PortCase{.name = "Written", .url = "http://host.test:8080/a", .port = 8080},
                    PortCase{.name = "None", .url = "http://host.test/a", .port = 80},
                    PortCase{.name = "UpperCaseSchemeNoPath", .url = "HTTP://host:81", .port = 81},
                    PortCase{.name = "NoSchemeWithPort", .url = "host:8080", .port = 8080},
                    PortCase{.name = "NoSchemeNoPort", .url = "host", .port = 80},
                    PortCase{.name = "EmptyPortText", .url = "http://host:/x", .port = 0},
                    PortCase{.name = "OtherScheme", .url = "ftp://h:21/", .port = 0},
                    // "https:/" is not "http://": the authority is "https:".
                    PortCase{.name = "HttpsSchemeGivesZero", .url = "https://h:8443/", .port = 0},
                    PortCase{.name = "LeadingSlashEmptyAuthority", .url = "/x:5", .port = 80},
                    PortCase{.name = "ColonInPathIgnored", .url = "http://h/x:90", .port = 80},
                    PortCase{.name = "TrailingJunkIgnored", .url = "http://h:8080x/", .port = 8080},
                    PortCase{.name = "Negative", .url = "http://h:-5/", .port = -5},
                    PortCase{
                        .name = "FullWidthDigits", .url = "http://h:\xA3\xB8\xA3\xB0/", .port = 80},
                    PortCase{.name = "TooLargeIsPinned",
                             .url = "http://h:99999999999/",
                             .port = std::numeric_limits<int32_t>::max()},
                    PortCase{.name = "Empty", .url = "", .port = 80}),
    [](const auto& test) { return test.param.name; });

// --- the authority as libcurl reads it: IPv6 hosts and https ports ------------------------------

struct AuthorityCase {
    const char* name;
    Text url;
    // std::nullopt marks a URL that UrlAuthority rejects: a port of 0 or above 65535, a malformed
    // or unclosed bracketed IPv6 host, a scheme other than http and https, or an empty URL.
    std::optional<Authority> authority;
};

class UrlAuthorityTable : public testing::TestWithParam<AuthorityCase> {};

TEST_P(UrlAuthorityTable, HostAndPort) {
    const std::optional<Authority> got = UrlAuthority(GetParam().url);
    // Presence is asserted first, so the dereferences below run only when both sides hold a value.
    ASSERT_EQ(got.has_value(), GetParam().authority.has_value());
    if (got) {
        EXPECT_EQ(got->host, GetParam().authority->host);
        EXPECT_EQ(got->port, GetParam().authority->port);
    }
}

// Rows use positional initialisers in the order name, url, authority. Bracketed IPv6 hosts keep
// their brackets and are lower-cased like names, and https defaults to port 443 where http
// defaults to 80.
INSTANTIATE_TEST_SUITE_P(
    Cases, UrlAuthorityTable,
    testing::Values(
        AuthorityCase{"HttpWithPort", "http://Host.Test:8080/a?b", Authority{"host.test", 8080}},
        AuthorityCase{"HttpDefault", "http://h/", Authority{"h", 80}},
        AuthorityCase{"HttpsWithPort", "https://h:8443/yzm.asp", Authority{"h", 8443}},
        AuthorityCase{"HttpsDefault", "https://h/yzm.asp", Authority{"h", 443}},
        // where UrlHost and UrlPort take the address's first ':' for the port's
        AuthorityCase{"Ipv6WithPort", "http://[::1]:8936/yzm.asp", Authority{"[::1]", 8936}},
        AuthorityCase{"Ipv6Default", "https://[2001:DB8::1]/x", Authority{"[2001:db8::1]", 443}},
        AuthorityCase{"HighestPort", "http://h:65535/", Authority{"h", 65535}},
        AuthorityCase{"PortZero", "http://h:0/", std::nullopt},
        AuthorityCase{"PortTooHigh", "http://h:65536/", std::nullopt},
        AuthorityCase{"BadIpv6", "http://[::g]:80/", std::nullopt},
        AuthorityCase{"UnclosedBracket", "http://[::1:80/", std::nullopt},
        AuthorityCase{"OtherScheme", "ftp://h/", std::nullopt},
        AuthorityCase{"Empty", "", std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

// Only a whole text that is an IPv6 address in brackets is accepted, and upper-case hex and a
// dotted IPv4 tail are allowed. A bare address, a name, an IPv4 address, a zone suffix, nine
// groups, empty brackets and a trailing port are all refused.
TEST(BracketedIpv6, OnlyAnAddressInBrackets) {
    for (const char* good : {"[::1]", "[2001:db8::1]", "[::ffff:127.0.0.1]", "[FE80::1]"}) {
        // Streaming the text names the failing input, since every check in the loop reports the
        // same source line.
        EXPECT_TRUE(IsBracketedIpv6(good)) << good;
    }
    for (const char* bad : {"::1", "[::1", "::1]", "[]", "[:]", "[::g]", "[1:2:3:4:5:6:7:8:9]",
                            "[localhost]", "[fe80::1%25eth0]", "[127.0.0.1]", "[::1]:80"}) {
        EXPECT_FALSE(IsBracketedIpv6(bad)) << bad;
    }
}

}  // namespace
}  // namespace quorlith
