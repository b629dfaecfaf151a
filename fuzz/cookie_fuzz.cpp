// Properties of the walk over raw response headers that collects Set-Cookie lines, and of the
// cookie set that stores what it collected: every stored line is bound to the one host it was
// set for, whatever Domain, path, expiry or Max-Age the server wrote (UndefinedBehaviorSanitizer
// watches the expiry arithmetic), and the set stays within its bounds.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "web/CookieJar.h"
#include "web/SetCookieWalk.h"

using namespace quorlith;
using quorlith::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput in(data, size);
    const Text raw(in.Rest());

    std::vector<SetCookieLine> cookies;
    const Text text = SetCookieWalk(raw, &cookies);

    // Every collected line adds one item ending in ";", and an item is never longer than the
    // line it came from.
    const std::string_view t = text.view();
    Require(static_cast<size_t>(std::count(t.begin(), t.end(), ';')) >= cookies.size());
    Require(t.empty() == cookies.empty());
    if (!t.empty()) Require(t.back() == ';');
    Require(text.size() <= raw.size() + static_cast<int32_t>(cookies.size()));
    for (const SetCookieLine& c : cookies) Require(c.name.size() + c.data.size() < raw.size());

    // Without the marker in any letter case there is nothing to collect.
    std::string lower(raw.view());
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c += 32;
    if (lower.find("set-cookie: ") == std::string::npos) Require(cookies.empty() && t.empty());

    CookieSet set;
    const Text host("a.example.test");
    for (const SetCookieLine& c : cookies) set.SetCookie(host, c.name, c.data);
    Require(set.size() <= kMaxCookiesPerHost);
    for (const std::string& line : set.Lines()) {
        Require(line.starts_with("a.example.test\tFALSE\t/"));
        Require(std::count(line.begin(), line.end(), '\t') == 6);
        Require(!CookieLineKey(line).empty());
    }
    Require(set.LinesFor("example.test").empty() && set.LinesFor("b.example.test").empty());
    return 0;
}
