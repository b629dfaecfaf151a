// What libcurl refuses or fails with: the exchange fails, the failure is kept with its code for
// the caller and said in one line on stderr, and a refused option sends nothing at all.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ClosedPort.h"
#include "Printers.h"
#include "support/HttpServer.h"
#include "support/LoopbackServer.h"
#include "text/MemoryStream.h"
#include "web/CookieJar.h"
#include "web/ExchangeControl.h"
#include "web/ExchangeFailure.h"
#include "web/ExchangeWorker.h"
#include "web/RequestRecord.h"

namespace quorlith {
namespace {

using support::RawReply;
using support::RawServer;
using support::Reply;
using support::RequestLines;
#ifndef _WIN32
using support::SelfSignedTlsServer;
#endif

Bytes B(const std::string& s) {
    return Bytes(std::string_view(s));
}

// What one exchange run through the worker left: the record written back (or the request as it
// went in, when nothing was written), what it said on stderr and the failure it handed out.
struct Outcome {
    RequestRecord record;
    std::string log;
    ExchangeFailure failure;
    bool overBound = false;
};

// Runs the exchange of `record` on this thread; abandonAfter, when given, abandons it from
// another thread after that long, as WebAccess does when its time limit runs out.
Outcome RunExchange(const RequestRecord& record, const ExchangeBounds& bounds = {},
                    std::chrono::milliseconds abandonAfter = std::chrono::milliseconds(-1)) {
    Outcome outcome;
    const StreamHandle stream = StreamOpen();
    EXPECT_TRUE(StreamWriteList(stream, record));
    ExchangeControl control;
    std::thread abandoner;
    if (abandonAfter.count() >= 0) {
        abandoner = std::thread([&control, abandonAfter] {
            std::this_thread::sleep_for(abandonAfter);
            control.Abandon();
        });
    }
    testing::internal::CaptureStderr();
    ExchangeWorker(stream, control, bounds, &outcome.overBound, &outcome.failure);
    outcome.log = testing::internal::GetCapturedStderr();
    if (abandoner.joinable()) abandoner.join();
    outcome.record.assign(kRecordSlots, Bytes());
    EXPECT_TRUE(StreamRewind(stream));
    EXPECT_TRUE(StreamReadList(stream, outcome.record));
    StreamClose(stream);
    return outcome;
}

std::string LogLine(const ExchangeFailure& failure) {
    return "quorlith: exchange failed at " + failure.step + ": code " +
           std::to_string(failure.code) + " (" + failure.text + ")\n";
}

// One option of the exchange's easy handle refused, and the request shape that sets it.
struct OptionCase {
    const char* option;
    bool post = false;     // the body options are set for a POST, HTTPGET for a GET
    bool resolve = false;  // RESOLVE is set only with resolve overrides
};

class FailingOption : public testing::TestWithParam<OptionCase> {
protected:
    void SetUp() override { CookieJarClear(); }
    void TearDown() override {
        SetFailingOptionForTests("");
        SetResolveOverrides({});
        CookieJarClear();
    }

    RawServer server{[](const std::string&) { return Reply("200 OK", "", "answer"); }};
};

TEST_P(FailingOption, StopsTheExchangeBeforeAnythingIsSent) {
    const OptionCase& c = GetParam();
    ASSERT_TRUE(SetFailingOptionForTests(c.option));
    if (c.resolve) SetResolveOverrides({"elsewhere.test:80:127.0.0.1"});
    const Outcome outcome = RunExchange({B(server.Url("/q")), B(c.post ? "POST" : "GET"), B(""),
                                         B(""), B("a=1"), B(""), B("\xD5\xE6")});
    EXPECT_EQ(outcome.failure.step, c.option);
    EXPECT_EQ(outcome.failure.code, CURLE_UNKNOWN_OPTION);
    EXPECT_FALSE(outcome.failure.text.empty());
    EXPECT_EQ(outcome.log, LogLine(outcome.failure));
    EXPECT_TRUE(outcome.record[kResponseBody].empty());
    EXPECT_TRUE(outcome.record[kResponseCookies].empty());
    EXPECT_TRUE(outcome.record[kResponseHeaders].empty());
    EXPECT_EQ(server.ConnectionCount(), 0u);
}

// Those that keep the exchange safe first: the protocols a hop may use, TLS verification, no
// redirects of libcurl's own, no proxy from the environment, the bounds on the body and its
// decoding, the callbacks that bound the body and the header block, the progress callback that
// notices an abandoned exchange, no signals on worker threads. Then every other option set.
INSTANTIATE_TEST_SUITE_P(
    Safety, FailingOption,
    testing::Values(OptionCase{"CURLOPT_PROTOCOLS_STR"}, OptionCase{"CURLOPT_SSL_VERIFYPEER"},
                    OptionCase{"CURLOPT_SSL_VERIFYHOST"}, OptionCase{"CURLOPT_FOLLOWLOCATION"},
                    OptionCase{"CURLOPT_PROXY"}, OptionCase{"CURLOPT_MAXFILESIZE_LARGE"},
                    OptionCase{"CURLOPT_HTTP_CONTENT_DECODING"},
                    OptionCase{"CURLOPT_WRITEFUNCTION"}, OptionCase{"CURLOPT_HEADERFUNCTION"},
                    OptionCase{"CURLOPT_XFERINFOFUNCTION"}, OptionCase{"CURLOPT_NOPROGRESS"},
                    OptionCase{"CURLOPT_NOSIGNAL"}, OptionCase{"CURLOPT_CURLU"}),
    [](const auto& row) { return std::string(row.param.option).substr(8); });

INSTANTIATE_TEST_SUITE_P(
    Others, FailingOption,
    testing::Values(OptionCase{"CURLOPT_QUICK_EXIT"}, OptionCase{"CURLOPT_HTTP_VERSION"},
                    OptionCase{"CURLOPT_PATH_AS_IS"}, OptionCase{"CURLOPT_USERAGENT"},
                    OptionCase{"CURLOPT_PROXYTYPE"}, OptionCase{"CURLOPT_PROXYPORT"},
                    OptionCase{"CURLOPT_COOKIEFILE"}, OptionCase{"CURLOPT_WRITEDATA"},
                    OptionCase{"CURLOPT_HEADERDATA"}, OptionCase{"CURLOPT_XFERINFODATA"},
                    OptionCase{"CURLOPT_HTTPHEADER"}, OptionCase{"CURLOPT_HTTPGET"},
                    OptionCase{"CURLOPT_COOKIELIST"},
                    OptionCase{.option = "CURLOPT_POSTFIELDSIZE_LARGE", .post = true},
                    OptionCase{.option = "CURLOPT_POSTFIELDS", .post = true},
                    OptionCase{.option = "CURLOPT_RESOLVE", .resolve = true}),
    [](const auto& row) { return std::string(row.param.option).substr(8); });

TEST(FailingOptionSeam, TakesOnlyNamesLibcurlKnows) {
    EXPECT_FALSE(SetFailingOptionForTests("CURLOPT_NO_SUCH_OPTION"));
    EXPECT_FALSE(SetFailingOptionForTests("PROTOCOLS_STR"));
    EXPECT_TRUE(SetFailingOptionForTests(""));
}

struct CodeTable;

// A transfer's own result, and the calls around it.
struct CodeCase {
    const char* name;
    // The request's URL, on the fixture's server or its closed port.
    std::function<std::string(const CodeTable&)> url;
    std::string step = {};  // "" when nothing failed
    int code = 0;
    std::string body = {};  // what comes back in the body slot
    bool overBound = false;
    int abandonAfterMs = -1;
    bool tls = false;  // reaches the fixture's TLS server
};

// The body bound of these exchanges: larger answers fail.
constexpr int64_t kBound = 10;

struct CodeTable : testing::TestWithParam<CodeCase> {
    // Before the server, whose answers name them.
    int closedPort = ClosedPort();
#ifndef _WIN32
    SelfSignedTlsServer tls{"secret"};
    int tlsPort = tls.Port();
#else
    int tlsPort = 0;  // no TLS server on Windows: the row that reaches it is skipped there
#endif
    RawServer server{[this](const std::string& request) {
        const std::string line = RequestLines(request).at(0);
        const auto is = [&](const char* path) {
            return line.find(std::string(" ") + path + " ") != std::string::npos;
        };
        if (is("/slow")) return RawReply{Reply("200 OK", "", "late").bytes, /*delayMs=*/5000};
        if (is("/declared")) return Reply("200 OK", "", std::string(kBound + 1, 'd'));
        if (is("/grown")) {
            return RawReply{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" +
                            std::string(kBound + 1, 'g')};
        }
        if (is("/cut")) {
            RawReply reply{"HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\ncut-body"};
            reply.sendOnly = reply.bytes.size() - 4;
            return reply;
        }
        if (is("/loop")) return Reply("302 Found", "Location: /loop\r\n", "");
        if (is("/to-tls")) {
            return Reply("302 Found",
                         "Location: https://127.0.0.1:" + std::to_string(tlsPort) + "/\r\n", "");
        }
        if (is("/to-closed")) {
            return Reply("302 Found",
                         "Location: http://127.0.0.1:" + std::to_string(closedPort) + "/\r\n", "");
        }
        return Reply("200 OK", "", "answer");
    }};
};

TEST_P(CodeTable, GivesTheFailureWithLibcurlsCode) {
    const CodeCase& c = GetParam();
#ifdef _WIN32
    // SelfSignedTlsServer is built on OpenSSL, which the Windows build has not.
    if (c.tls) GTEST_SKIP() << "no TLS test server on Windows";
#endif
    const std::string url = c.url(*this);
    const Outcome outcome = RunExchange(
        {B(url), B("GET"), B(""), B(""), B(""), B(""), B("\xD5\xE6")},
        ExchangeBounds{.bodyLimit = kBound}, std::chrono::milliseconds(c.abandonAfterMs));
    EXPECT_EQ(outcome.failure.step, c.step);
    EXPECT_EQ(outcome.failure.code, c.code);
    EXPECT_EQ(outcome.log, c.step.empty() ? "" : LogLine(outcome.failure));
    EXPECT_EQ(outcome.overBound, c.overBound);
    // An abandoned exchange writes nothing back: the record is the request as it went in.
    EXPECT_EQ(outcome.record[kResponseBody].str(), c.abandonAfterMs >= 0 ? url : c.body);
}

std::string On(const CodeTable& t, const char* path) {
    return t.server.Url(path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodeTable,
    testing::Values(CodeCase{.name = "Answered",
                             .url = [](const CodeTable& table) { return On(table, "/ok"); },
                             .body = "answer"},
                    CodeCase{.name = "EndlessRedirectsStoppedAtTheBound",
                             .url = [](const CodeTable& table) { return On(table, "/loop"); }},
                    CodeCase{.name = "RefusedConnection",
                             .url =
                                 [](const CodeTable& table) {
                                     return "http://127.0.0.1:" + std::to_string(table.closedPort) +
                                            "/";
                                 },
                             .step = "transfer",
                             .code = CURLE_COULDNT_CONNECT},
                    CodeCase{.name = "RedirectToARefusedConnection",
                             .url = [](const CodeTable& table) { return On(table, "/to-closed"); },
                             .step = "transfer",
                             .code = CURLE_COULDNT_CONNECT},
                    // libcurl takes no URL part longer than 8,000,000 bytes.
                    CodeCase{.name = "BadUrl",
                             .url =
                                 [](const CodeTable& table) {
                                     return On(table, "/") + std::string(8000000, 'u');
                                 },
                             .step = "curl_url_set",
                             .code = CURLUE_MALFORMED_INPUT},
                    CodeCase{.name = "TimedOut",
                             .url = [](const CodeTable& table) { return On(table, "/slow"); },
                             .step = "transfer",
                             .code = CURLE_ABORTED_BY_CALLBACK,
                             .abandonAfterMs = 200},
                    CodeCase{.name = "DeclaredTooLarge",
                             .url = [](const CodeTable& table) { return On(table, "/declared"); },
                             .step = "transfer",
                             .code = CURLE_FILESIZE_EXCEEDED,
                             .overBound = true},
                    CodeCase{.name = "GrownTooLarge",
                             .url = [](const CodeTable& table) { return On(table, "/grown"); },
                             .step = "transfer",
                             .code = CURLE_WRITE_ERROR,
                             .overBound = true},
                    // A cut body still gives what arrived.
                    CodeCase{.name = "CutBody",
                             .url = [](const CodeTable& table) { return On(table, "/cut"); },
                             .step = "transfer",
                             .code = CURLE_PARTIAL_FILE,
                             .body = "cut-"},
                    // The TLS server, reached by a redirect from a plain one.
                    CodeCase{.name = "UntrustedCertificate",
                             .url = [](const CodeTable& table) { return On(table, "/to-tls"); },
                             .step = "transfer",
                             .code = CURLE_PEER_FAILED_VERIFICATION,
                             .tls = true}),
    [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace quorlith
