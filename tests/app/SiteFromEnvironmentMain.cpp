// The program as start-up runs it, talking to the site whose host QUORLITH_TEST_SITE_HOST
// names, for tests that put a server of their own there.
#include <cstdio>
#include <cstdlib>

#include "app/SiteUrls.h"
#include "app/Startup.h"

int main(int argc, char** argv) {
    const char* host = std::getenv("QUORLITH_TEST_SITE_HOST");
    if (host == nullptr || *host == '\0') {
        std::fprintf(stderr, "QUORLITH_TEST_SITE_HOST is not set\n");
        return 2;
    }
    return quorlith::RunQuorlith(argc, argv, quorlith::SiteUrlsForHost(host));
}
