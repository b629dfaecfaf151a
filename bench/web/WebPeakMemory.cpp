// web_peak_memory: one GET of a large body in a fresh process, then the process's peak resident
// memory. Run once per measurement, since the peak only ever grows.
//
//   web_peak_memory webaccess|curl URL
//
// Prints "body <bytes>", "before <KiB>" (resident memory just before the call) and
// "peak <KiB>" (the process's peak resident memory after it). "webaccess" fetches through
// WebAccess with an application object, as the program does; "curl" with a bare libcurl GET,
// the body appended to one std::string.
#include <curl/curl.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/BenchSupport.h"
#include "web/WebAccess.h"

namespace {

using quorlith::bench::StatusKiB;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 ||
        (std::strcmp(argv[1], "webaccess") != 0 && std::strcmp(argv[1], "curl") != 0)) {
        std::fprintf(stderr, "usage: %s webaccess|curl URL\n", argv[0]);
        return 2;
    }
    const bool viaWebAccess = std::strcmp(argv[1], "webaccess") == 0;
    quorlith::InitWebAccess();
    int appArgc = 1;
    QCoreApplication app(appArgc, argv);

    size_t bodySize = 0;
    long before = 0;
    if (viaWebAccess) {
        quorlith::Text url(argv[2]);
        before = StatusKiB("VmRSS");
        const quorlith::Bytes body = quorlith::WebAccess(url);
        bodySize = body.view().size();
    } else {
        before = StatusKiB("VmRSS");
        bodySize = quorlith::bench::BareCurlGet(argv[2]).size();
    }
    std::printf("body %zu\nbefore %ld\npeak %ld\n", bodySize, before, StatusKiB("VmHWM"));
    return bodySize > 0 ? 0 : 1;
}
