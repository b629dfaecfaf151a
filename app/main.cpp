// quorlith: the score-query client, talking to the results web site fixed at build time or to
// the one its command line names (--site).
#include "app/Startup.h"
#include "query/SiteUrls.h"

int main(int argc, char** argv) {
    return quorlith::RunQuorlith(argc, argv, quorlith::BuiltInSiteHost());
}
