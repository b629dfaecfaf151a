// Properties of the walk over raw response headers that collects Set-Cookie lines.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzInput.h"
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
    return 0;
}
