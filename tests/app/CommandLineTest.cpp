// The command line: which --site values name a host, what each command line asks for, and the
// program itself run with --help, --version, refused command lines and --site.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <mutex>
#include <ostream>
#include <string>

#include "app/CommandLine.h"
#include "query/SiteUrls.h"
#include "support/AppTestSupport.h"
#include "support/BuildPaths.h"
#include "support/ImageFixtures.h"

namespace quorlith::apptest {
namespace {

// --- which values name a site's host --------------------------------------------------------

struct HostRow {
    // Used by PrintTo and, through the instantiation's lambda, as the case's name, so each must be
    // unique and a valid test name.
    const char* name;
    // The value given to SiteHostFault, as --site would give it.
    std::string host;
    const char* fault;  // nullptr: accepted; otherwise a piece of the fault's text

    // gtest prints a failing parameter through PrintTo; printing only the name keeps the output to
    // the row's label.
    friend void PrintTo(const HostRow& row, std::ostream* os) { *os << row.name; }
};

class SiteHost : public testing::TestWithParam<HostRow> {};

// SiteHostFault yields an empty string for an accepted host and a fault text otherwise. Only a
// piece of the fault is checked, so the wording around it may change without breaking the rows.
TEST_P(SiteHost, AcceptedOrRefusedWithItsReason) {
    const std::string fault = SiteHostFault(GetParam().host);
    if (GetParam().fault == nullptr) {
        EXPECT_EQ(fault, "");
    } else {
        EXPECT_NE(fault.find(GetParam().fault), std::string::npos) << fault;
    }
}

// The rows mark the edges: ports 1 and 65535 pass, while 0 and 65536 fail. "https:h" has no "//",
// so it is refused for its port, read as host "https" with port "h". An IPv6 address needs
// brackets, because otherwise its colons read as more than one port.
INSTANTIATE_TEST_SUITE_P(
    Values, SiteHost,
    testing::Values(
        HostRow{"Name", "results.example.cn", nullptr},
        HostRow{"NameWithPort", "results.example.cn:8080", nullptr},
        HostRow{"AddressWithPort", "127.0.0.1:8936", nullptr},
        HostRow{"SingleLabel", "localhost", nullptr},
        HostRow{"HyphenAndUnderscoreInside", "score-query.my_school.example", nullptr},
        HostRow{"LowestPort", "h:1", nullptr}, HostRow{"HighestPort", "h:65535", nullptr},
        HostRow{"BuiltInHost", QUORLITH_TEST_BUILT_IN_HOST, nullptr}, HostRow{"Empty", "", "empty"},
        HostRow{"HttpScheme", "http://results.example.cn", nullptr},
        HostRow{"HttpsScheme", "https://results.example.cn", nullptr},
        HostRow{"HttpsSchemeWithPort", "https://h:8443", nullptr},
        HostRow{"SchemeInCapitals", "HTTPS://h", nullptr},
        HostRow{"Ipv6WithPort", "[::1]:8936", nullptr},
        HostRow{"Ipv6WithoutPort", "[2001:db8::1]", nullptr},
        HostRow{"Ipv6OverHttps", "https://[2001:db8::1]:8443", nullptr},
        HostRow{"Ipv4InIpv6", "[::ffff:127.0.0.1]:8936", nullptr},
        HostRow{"OtherScheme", "ftp://h", "http:// or https://"},
        HostRow{"SchemeAlone", "https://", "missing"},
        HostRow{"SchemeWithoutSlashes", "https:h", "1 to 65535"},
        HostRow{"PathAfterScheme", "https://h/", "path"},
        HostRow{"FragmentAfterScheme", "https://h#x", "path"},
        HostRow{"UserNameAfterScheme", "https://user:secret@h", "user name"},
        HostRow{"PortZeroAfterScheme", "https://h:0", "1 to 65535"},
        HostRow{"Ipv6PortZero", "[::1]:0", "1 to 65535"},
        HostRow{"Ipv6PortJustTooHigh", "[::1]:65536", "1 to 65535"},
        HostRow{"Ipv6EmptyPort", "[::1]:", "port after ':' is missing"},
        HostRow{"Ipv6WithoutBrackets", "::1", "in brackets"},
        HostRow{"Ipv6WithoutBracketsAndPort", "2001:db8::1:8936", "in brackets"},
        HostRow{"UnclosedBracket", "[::1:8936", "lacks its ']'"},
        HostRow{"StrayClosingBracket", "::1]:8936", "in brackets"},
        HostRow{"TextAfterBracket", "[::1]8936", "may follow"},
        HostRow{"NotAnIpv6Address", "[::g]:8936", "not an IPv6 address"},
        HostRow{"TooManyGroups", "[1:2:3:4:5:6:7:8:9]", "not an IPv6 address"},
        HostRow{"NameInBrackets", "[localhost]", "not an IPv6 address"},
        HostRow{"ZoneInBrackets", "[fe80::1%25eth0]", "not an IPv6 address"},
        HostRow{"EmptyBrackets", "[]", "not an IPv6 address"},
        HostRow{"Path", "results.example.cn/yzm.asp", "path"},
        HostRow{"TrailingSlash", "h:80/", "path"}, HostRow{"QueryPart", "h?a=1", "path"},
        HostRow{"SpaceInside", "results example.cn", "white space"},
        HostRow{"LeadingSpace", " h", "white space"}, HostRow{"TrailingTab", "h\t", "white space"},
        HostRow{"UserName", "user@h", "user name"}, HostRow{"PortZero", "h:0", "1 to 65535"},
        HostRow{"PortJustTooHigh", "h:65536", "1 to 65535"},
        HostRow{"PortWithManyDigits", "h:100000000000000000000", "1 to 65535"},
        HostRow{"NegativePort", "h:-80", "1 to 65535"},
        HostRow{"PortNotANumber", "h:http", "1 to 65535"},
        HostRow{"EmptyPort", "h:", "port after ':' is missing"},
        HostRow{"PortWithoutHost", ":8936", "host name before ':' is missing"},
        HostRow{"TwoPorts", "h:80:81", "more than one ':'"},
        HostRow{"EmptyPartBetweenDots", "results..cn", "empty part"},
        HostRow{"LeadingDot", ".example.cn", "empty part"},
        HostRow{"TrailingDot", "example.cn.", "empty part"},
        HostRow{"PartStartingWithHyphen", "-h.example.cn", "begin or end with '-'"},
        HostRow{"PartEndingWithHyphen", "h-.example.cn", "begin or end with '-'"},
        HostRow{"PartOf64Characters", std::string(64, 'a') + ".cn", "longer than 63"},
        HostRow{"PercentSign", "h%41", "'%' cannot appear"},
        HostRow{"NonAsciiName", "\xE6\x88\x90\xE7\xBB\xA9.cn", "only letters, digits"}),
    [](const auto& test) { return std::string(test.param.name); });

// --- what a command line asks for -----------------------------------------------------------

constexpr const char* kDefaultHost = "default.example:81";

// Prepends a program path as argument zero, because ReadCommandLine reads a whole argument list,
// program name included; the "Nothing" row shows that kDefaultHost is the site used when no --site
// is given.
CommandLine Read(const QStringList& arguments) {
    return ReadCommandLine(QStringList{QStringLiteral("/usr/bin/quorlith")} + arguments,
                           kDefaultHost);
}

// Builds the whole expected refusal text. For example, Refused("unknown option '--frob'") gives
// "quorlith: unknown option '--frob'", then a newline, then "Try 'quorlith --help' for more
// information." and a final newline.
QString Refused(const QString& fault) {
    return QStringLiteral("quorlith: ") + fault +
           QStringLiteral("\nTry 'quorlith --help' for more information.\n");
}

// One command line and what ReadCommandLine must make of it.
struct LineRow {
    const char* name;
    QStringList arguments;
    // Checked first. The expected field is read differently for each action.
    CommandLine::Action action;
    QString expected;  // Run: the captcha's address; Refuse: the whole text; else a piece of it

    friend void PrintTo(const LineRow& row, std::ostream* os) { *os << row.name; }
};

class ReadsCommandLine : public testing::TestWithParam<LineRow> {};

// The action is asserted before the text, so a wrong action stops the case instead of comparing
// texts meant for another action.
TEST_P(ReadsCommandLine, ActionAndText) {
    const LineRow& row = GetParam();
    const CommandLine line = Read(row.arguments);
    ASSERT_EQ(line.action, row.action) << line.text.toStdString();
    switch (row.action) {
        case CommandLine::Action::Run:
            EXPECT_EQ(QString::fromStdString(line.site.captcha.str()), row.expected);
            break;
        case CommandLine::Action::Refuse:
            EXPECT_EQ(line.text, row.expected);
            break;
        // Help and version texts are long, so only a piece of each is required.
        case CommandLine::Action::ShowHelp:
        case CommandLine::Action::ShowVersion:
            EXPECT_TRUE(line.text.contains(row.expected)) << line.text.toStdString();
            break;
    }
}

using Action = CommandLine::Action;
// Some rows fix the order of rules. The last --site wins. --help wins over an earlier bad --site.
// "--" ends the options, so a later "--help" is a stray argument. An unknown option with "=value"
// is named without its value.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadsCommandLine,
    testing::Values(
        LineRow{"Nothing", {}, Action::Run, "http://default.example:81/yzm.asp"},
        LineRow{"Site",
                {"--site", "results.example.cn"},
                Action::Run,
                "http://results.example.cn/yzm.asp"},
        LineRow{
            "SiteWithEquals", {"--site=127.0.0.1:9"}, Action::Run, "http://127.0.0.1:9/yzm.asp"},
        LineRow{"SingleDashSite", {"-site", "h:1"}, Action::Run, "http://h:1/yzm.asp"},
        LineRow{"LastSiteCounts", {"--site", "a", "--site", "b"}, Action::Run, "http://b/yzm.asp"},
        LineRow{"Help", {"--help"}, Action::ShowHelp, "Usage: quorlith [options]\n"},
        LineRow{"ShortHelp", {"-h"}, Action::ShowHelp, "--site <[SCHEME://]HOST[:PORT]>"},
        LineRow{"HelpNamesTheDefaultSite",
                {"--help"},
                Action::ShowHelp,
                "(default: default.example:81)"},
        LineRow{
            "HelpBeforeABadSite", {"--site", "ftp://h", "--help"}, Action::ShowHelp, "--version"},
        LineRow{
            "Version", {"--version"}, Action::ShowVersion, "quorlith " QUORLITH_TEST_VERSION "\n"},
        LineRow{"ShortVersion", {"-v"}, Action::ShowVersion, "quorlith " QUORLITH_TEST_VERSION},
        LineRow{"UnknownOption", {"--frob"}, Action::Refuse, Refused("unknown option '--frob'")},
        LineRow{"UnknownOptionWithValue",
                {"--frob=1"},
                Action::Refuse,
                Refused("unknown option '--frob'")},
        LineRow{"UnknownSingleDash", {"-x"}, Action::Refuse, Refused("unknown option '-x'")},
        LineRow{"UnknownAfterAKnownOne",
                {"--site", "h", "-platform"},
                Action::Refuse,
                Refused("unknown option '-platform'")},
        LineRow{"StrayArgument",
                {"results.example.cn"},
                Action::Refuse,
                Refused("unexpected argument 'results.example.cn'")},
        LineRow{"OptionAfterDoubleDash",
                {"--", "--help"},
                Action::Refuse,
                Refused("unexpected argument '--help'")},
        LineRow{"SiteWithoutValue",
                {"--site"},
                Action::Refuse,
                Refused("missing value after '--site'")},
        LineRow{"ValueForHelp",
                {"--help=yes"},
                Action::Refuse,
                Refused("unexpected value after '--help'")},
        LineRow{"HttpsSite", {"--site", "https://h:8443"}, Action::Run, "https://h:8443/yzm.asp"},
        LineRow{"HttpSite", {"--site=http://h"}, Action::Run, "http://h/yzm.asp"},
        LineRow{"Ipv6Site", {"--site", "[::1]:8936"}, Action::Run, "http://[::1]:8936/yzm.asp"},
        LineRow{"Ipv6HttpsSite",
                {"--site", "https://[::1]:8443"},
                Action::Run,
                "https://[::1]:8443/yzm.asp"},
        LineRow{"SiteWithOtherScheme",
                {"--site", "ftp://h"},
                Action::Refuse,
                Refused("invalid --site 'ftp://h': the scheme must be http:// or https://")},
        LineRow{"SiteWithPath",
                {"--site", "https://h/yzm.asp"},
                Action::Refuse,
                Refused("invalid --site 'https://h/yzm.asp': give the host without a path")},
        LineRow{"Ipv6SiteWithoutBrackets",
                {"--site", "::1"},
                Action::Refuse,
                Refused("invalid --site '::1': more than one ':' (an IPv6 address is written "
                        "in brackets, as in [::1]:8936)")},
        LineRow{"SiteOutOfRange",
                {"--site=h:70000"},
                Action::Refuse,
                Refused("invalid --site 'h:70000': the port must be a number from 1 to 65535")},
        LineRow{"EmptySite",
                {"--site="},
                Action::Refuse,
                Refused("invalid --site '': the host is empty")}),
    [](const auto& test) { return std::string(test.param.name); });

// Both pages come from the one host: the captcha from /yzm.asp and the result from
// /xkcfresult.asp.
TEST(ReadsCommandLine, BothPagesOnTheGivenSite) {
    const CommandLine line = Read({QStringLiteral("--site"), QStringLiteral("results.example.cn")});
    EXPECT_EQ(line.site.captcha.str(), "http://results.example.cn/yzm.asp");
    EXPECT_EQ(line.site.result.str(), "http://results.example.cn/xkcfresult.asp");
}

// --- the program itself ---------------------------------------------------------------------

// Qt warns on standard error when the runtime folder is not set (as for root in a container);
// the children get one of their own, so that their standard error holds only what they print.
class ProgramCommandLine : public testing::Test {
protected:
    // Starts from DriverEnvironment and points XDG_RUNTIME_DIR at this fixture's folder. Without a
    // display, it removes the three variables through which Qt would find one.
    QProcessEnvironment Environment(bool withDisplay) const {
        QProcessEnvironment env = DriverEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime_.path());
        if (!withDisplay) {
            env.remove("QT_QPA_PLATFORM");
            env.remove("DISPLAY");
            env.remove("WAYLAND_DISPLAY");
        }
        return env;
    }

private:
    // A QTemporaryDir removes its folder when destroyed, so the folder lasts as long as the
    // fixture and every child run inside it.
    QTemporaryDir runtime_;
};

struct ProgramRow {
    const char* name;
    QStringList arguments;
    // Passed to Environment; false takes every display away from the child.
    bool withDisplay;
    // The exit status the rows expect: 0 for help and version, 2 for a refused line.
    int code;
    QString out;  // the whole of standard output, or its first line when it ends in "\n..."
    QString err;  // the whole of standard error

    friend void PrintTo(const ProgramRow& row, std::ostream* os) { *os << row.name; }
};

class ProgramRuns : public ProgramCommandLine, public testing::WithParamInterface<ProgramRow> {};

// Each run must end by itself, without a window, as a normal exit.
TEST_P(ProgramRuns, PrintsAndEndsWithoutAWindow) {
    const ProgramRow& row = GetParam();
    const ProgramRun run = RunProgram(ProgramPath(), row.arguments, Environment(row.withDisplay));
    ASSERT_TRUE(run.finished);
    EXPECT_FALSE(run.shown);
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.code, row.code) << run.err.toStdString();
    // A trailing "\n..." marks a prefix. chopped(3) drops the "...", so "Usage: quorlith
    // [options]\n..." requires the output to start with "Usage: quorlith [options]" and its
    // newline.
    if (row.out.endsWith(QStringLiteral("\n..."))) {
        EXPECT_TRUE(run.out.startsWith(row.out.chopped(3))) << run.out.toStdString();
    } else {
        EXPECT_EQ(run.out, row.out);
    }
    // Standard error is compared whole. This is why the fixture gives each child its own runtime
    // folder.
    EXPECT_EQ(run.err, row.err);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ProgramRuns,
    testing::Values(
        ProgramRow{"Help", {"--help"}, true, 0, "Usage: quorlith [options]\n...", ""},
        ProgramRow{
            "HelpWithoutADisplay", {"--help"}, false, 0, "Usage: quorlith [options]\n...", ""},
        ProgramRow{"Version", {"--version"}, true, 0, "quorlith " QUORLITH_TEST_VERSION "\n", ""},
        ProgramRow{
            "VersionWithoutADisplay", {"-v"}, false, 0, "quorlith " QUORLITH_TEST_VERSION "\n", ""},
        // Qt takes its own options first: -platform is no unknown option, and names a display.
        ProgramRow{"QtOptionTaken",
                   {"-platform", "offscreen", "--version"},
                   false,
                   0,
                   "quorlith " QUORLITH_TEST_VERSION "\n",
                   ""},
        ProgramRow{"UnknownOption", {"--frob"}, true, 2, "", Refused("unknown option '--frob'")},
        ProgramRow{"UnknownOptionWithoutADisplay",
                   {"--frob"},
                   false,
                   2,
                   "",
                   Refused("unknown option '--frob'")},
        ProgramRow{"StrayArgument",
                   {"results.example.cn"},
                   true,
                   2,
                   "",
                   Refused("unexpected argument 'results.example.cn'")},
        ProgramRow{"SiteWithPath",
                   {"--site", "h/yzm.asp"},
                   true,
                   2,
                   "",
                   Refused("invalid --site 'h/yzm.asp': give the host without a path")},
        ProgramRow{
            "SiteWithoutValue", {"--site"}, true, 2, "", Refused("missing value after '--site'")}),
    [](const auto& test) { return std::string(test.param.name); });

// A good command line without a display still ends with the fatal message: nothing to open.
TEST_F(ProgramCommandLine, SiteWithoutADisplayCannotOpenTheWindow) {
    // The last argument is a time limit in milliseconds, 15 s as in the test below.
    const ProgramRun run =
        RunProgram(ProgramPath(), {QStringLiteral("--site=h:1")}, Environment(false), 15000);
    ASSERT_TRUE(run.finished);
    // The fatal path ends with 255, unlike the 2 of a refused line.
    EXPECT_EQ(run.code, 255);
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("quorlith: cannot create the window")))
        << run.err.toStdString();
}

// The window's captcha comes from the demo site on the port --site names, not from the site
// the program was built for.
TEST_F(ProgramCommandLine, CaptchaComesFromTheDemoSiteThatSiteNames) {
    // Started with no extra arguments; its port is chosen when it starts and read through port().
    DemoSiteProcess demo({});
    ASSERT_TRUE(demo.running());
    const QString host = QStringLiteral("127.0.0.1:%1").arg(demo.port());
    // If the demo site's host happened to equal the built-in host, the test could pass without
    // --site being used at all.
    ASSERT_NE(host, QStringLiteral(QUORLITH_TEST_BUILT_IN_HOST));
    QProcessEnvironment env = Environment(true);
    // The driver variable names the box 编辑框1 for the Esc that ends the run.
    env.insert("QUORLITH_DRIVER_ESC_IN", QStringLiteral(u"编辑框1"));

    const ProgramRun run = RunProgram(ProgramPath(), {QStringLiteral("--site"), host}, env);

    // Both streams are printed, so a window that never appeared can be explained.
    ASSERT_TRUE(run.shown) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.picture);
    EXPECT_EQ(run.code, 0);
}

// Both of the window's requests, the captcha and the query, go to the host that --site names.
// Esc comes once the captcha after the result has reached the site.
TEST_F(ProgramCommandLine, CaptchaAndQueryGoToTheSiteThatSiteNames) {
    // Made when the second captcha request arrives. Its path goes to QUORLITH_DRIVER_ESC_WHEN, so
    // the Esc waits until then.
    ArrivalFile secondCaptcha;
    HttpServer server;
    // The server's handlers run on its own threads, so requests is only touched under this mutex.
    std::mutex mutex;
    QStringList requests;
    server.http().Get("/yzm.asp", [&](const httplib::Request&, httplib::Response& response) {
        {
            const std::lock_guard lock(mutex);
            requests << QStringLiteral("GET /yzm.asp");
            // Counted inside the lock, so the file is made exactly when the second GET has been
            // recorded.
            if (requests.count(QStringLiteral("GET /yzm.asp")) == 2) secondCaptcha.make();
        }
        // Any small PNG will do as a captcha; this one is 40 by 16.
        response.set_content(testing_images::MakeImage("PNG", 40, 16).str(), "image/png");
    });
    server.http().Post(
        "/xkcfresult.asp", [&](const httplib::Request& request, httplib::Response& response) {
            {
                const std::lock_guard lock(mutex);
                // section keeps fields 0 to 2 of the body. For example,
                // "hkzh=…&sfzh=…&yz=4711&B1=%CC%E1%BD%BB" is kept as "hkzh=…&sfzh=…&yz=4711",
                // dropping B1.
                requests << QStringLiteral("POST /xkcfresult.asp ") +
                                QString::fromStdString(request.body).section(u'&', 0, 2);
            }
            // The answer begins with the same GBK head text as the found pages the demo site
            // sends.
            response.set_content(Gbk("您的验证码是正确的<p>scores</p>"), "text/html");
        });
    ASSERT_TRUE(server.start());
    QProcessEnvironment env = Environment(true);
    // Ticket number, identity number and captcha, in that order, as the expected POST body shows.
    env.insert("QUORLITH_DRIVER_QUERY", QStringLiteral("16010100001,110101200001010010,4711"));
    env.insert("QUORLITH_DRIVER_ESC_IN", QStringLiteral(u"编辑框1"));
    env.insert("QUORLITH_DRIVER_ESC_WHEN", secondCaptcha.path());

    const ProgramRun run = RunProgram(
        ProgramPath(), {QStringLiteral("--site"), QString::fromStdString(server.host().str())}, env,
        15000);

    // finished is false when the limit passed first; both streams are printed to show where the
    // run stopped.
    ASSERT_TRUE(run.finished) << "still running 15 s after start\n"
                              << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(run.code, 0);
    // Taken before reading requests, because the server threads wrote the list.
    const std::lock_guard lock(mutex);
    // The captcha at start-up, the query, and the new captcha after the shown result.
    EXPECT_EQ(requests, (QStringList{
                            QStringLiteral("GET /yzm.asp"),
                            QStringLiteral("POST /xkcfresult.asp "
                                           "hkzh=16010100001&sfzh=110101200001010010&yz=4711"),
                            QStringLiteral("GET /yzm.asp"),
                        }));
}

}  // namespace
}  // namespace quorlith::apptest
