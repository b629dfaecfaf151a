// quorlith_bench_app: the program's own start-up (RunQuorlith, as main.cpp runs it) talking to
// the site at the host given on the command line instead of the one fixed at build time, so that
// the benchmark can put the demo site on any free port.
//
//   quorlith_bench_app HOST[:PORT]
#include <cstdio>

#include "app/Startup.h"
#include "query/SiteUrls.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s HOST[:PORT]\n", argv[0]);
        return 2;
    }
    int appArgc = 1;
    return quorlith::RunQuorlith(appArgc, argv, quorlith::Text(argv[1]));
}
