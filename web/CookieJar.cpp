#include "web/CookieJar.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <map>
#include <mutex>
#include <string_view>

#include "text/AsciiText.h"

namespace quorlith {

namespace {

struct Jar {
    std::mutex mutex;
    CookieSet cookies;
};

// Never destroyed: an abandoned worker may still be finishing while the process exits.
Jar& TheJar() {
    static Jar* jar = new Jar;
    return *jar;
}

std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t from = 0;
    for (;;) {
        const size_t tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab == std::string_view::npos ? tab : tab - from));
        if (tab == std::string_view::npos) break;
        from = tab + 1;
    }
    return fields;
}

// A cookie line holds its fields between tabs, one line per cookie.
bool FitsInLine(std::string_view s) {
    return std::none_of(s.begin(), s.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
}

std::map<std::string, std::string> Keyed(const std::vector<std::string>& lines) {
    std::map<std::string, std::string> keyed;
    for (const std::string& line : lines) {
        std::string key = CookieLineKey(line);
        if (!key.empty()) keyed[std::move(key)] = line;
    }
    return keyed;
}

// A host name as a cookie line may name it: letters, digits, dots, hyphens and underscores; or
// an IPv6 address without its brackets (hex digits, colons and dots).
bool IsCookieHost(std::string_view host) {
    return !host.empty() && !host.starts_with('.') &&
           std::all_of(host.begin(), host.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ||
                      c == '_' || c == ':';
           });
}

// Seconds from now as an expiry, saturated: a Max-Age as large as the type holds must not
// overflow.
int64_t ExpiryAfter(long long seconds) {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    if (seconds > std::numeric_limits<int64_t>::max() - now) {
        return std::numeric_limits<int64_t>::max();
    }
    return now + seconds;
}

}  // namespace

std::string CookieLineKey(const std::string& line) {
    std::string_view view = line;
    constexpr std::string_view kHttpOnly = "#HttpOnly_";
    if (view.starts_with(kHttpOnly)) {
        view.remove_prefix(kHttpOnly.size());
    } else if (view.starts_with('#')) {
        return {};
    }
    const std::vector<std::string_view> f = SplitTabs(view);
    if (f.size() != 7 || f[0].empty() || f[5].empty()) return {};
    std::string key = AsciiLower(f[0]);
    key.append("\t").append(f[1]).append("\t").append(f[2]).append("\t").append(f[5]);
    return key;
}

CookieSet::CookieSet(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) Put(line);
}

// A cookie with this key may be stored: it replaces one already there, or the set and the
// cookie's host have room for one more. Keys begin with the domain and a tab, so the cookies of
// one host sit together in the map.
bool CookieSet::HasRoom(const std::string& key) const {
    if (lines_.contains(key)) return true;
    if (lines_.size() >= kMaxCookies) return false;
    const std::string domain = key.substr(0, key.find('\t') + 1);
    size_t held = 0;
    for (auto it = lines_.lower_bound(domain); it != lines_.end() && it->first.starts_with(domain);
         ++it) {
        if (++held >= kMaxCookiesPerHost) return false;
    }
    return true;
}

bool CookieSet::Put(const std::string& line) {
    std::string key = CookieLineKey(line);
    if (key.empty()) return false;
    // The key is domain, flag, path and name: a line bound to one host has FALSE for its flag.
    const std::vector<std::string_view> fields = SplitTabs(key);
    if (!IsCookieHost(fields[0]) || fields[1] != "FALSE" || !HasRoom(key)) return false;
    lines_[std::move(key)] = line;
    return true;
}

void CookieSet::Remove(const std::string& key) {
    lines_.erase(key);
}

const std::string* CookieSet::Find(const std::string& key) const {
    const auto found = lines_.find(key);
    return found == lines_.end() ? nullptr : &found->second;
}

std::vector<std::string> CookieSet::Lines() const {
    std::vector<std::string> lines;
    lines.reserve(lines_.size());
    for (const auto& [key, line] : lines_) lines.push_back(line);
    return lines;
}

std::vector<std::string> CookieSet::LinesFor(std::string_view host) const {
    const std::string domain = AsciiLower(host) + "\t";
    std::vector<std::string> lines;
    for (auto it = lines_.lower_bound(domain); it != lines_.end() && it->first.starts_with(domain);
         ++it) {
        lines.push_back(it->second);
    }
    return lines;
}

bool CookieSet::SetCookie(const Text& host, const Text& name, const Text& data) {
    const std::string_view cookieName = TrimBlanks(name.view(), kSpaceAndTab);
    if (!IsCookieHost(host.view()) || cookieName.empty() || cookieName.starts_with('#') ||
        cookieName.find_first_of(";=") != std::string_view::npos || !FitsInLine(cookieName)) {
        return false;
    }

    std::string_view rest = data.view();
    const size_t semicolon = rest.find(';');
    const std::string_view value = TrimBlanks(rest.substr(0, semicolon), kSpaceAndTab);
    if (!FitsInLine(value)) return false;
    rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);

    std::string path = "/";
    bool secure = false;
    bool expired = false;
    bool haveMaxAge = false;
    int64_t expires = 0;  // 0: a session cookie
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        const std::string_view attribute = TrimBlanks(rest.substr(0, end), kSpaceAndTab);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const size_t equals = attribute.find('=');
        const std::string_view key = TrimBlanks(attribute.substr(0, equals), kSpaceAndTab);
        const std::string_view argument =
            equals == std::string_view::npos
                ? std::string_view()
                : TrimBlanks(attribute.substr(equals + 1), kSpaceAndTab);
        if (EqualsIgnoringAsciiCase(key, "path")) {
            if (argument.starts_with('/') && FitsInLine(argument)) path = std::string(argument);
        } else if (EqualsIgnoringAsciiCase(key, "secure")) {
            secure = true;
        } else if (EqualsIgnoringAsciiCase(key, "max-age")) {
            char* parsedEnd = nullptr;
            const std::string digits(argument);
            // Out of range, strtoll gives the nearest end of the range.
            const long long seconds = std::strtoll(digits.c_str(), &parsedEnd, /*base=*/10);
            if (digits.empty() || *parsedEnd != '\0') continue;
            haveMaxAge = true;
            expired = seconds <= 0;
            expires = expired ? 0 : ExpiryAfter(seconds);
        } else if (EqualsIgnoringAsciiCase(key, "expires") && !haveMaxAge) {
            const std::string date(argument);
            const time_t when = curl_getdate(date.c_str(), /*unused=*/nullptr);
            if (when == -1) continue;
            expired = when <= std::time(nullptr);
            expires = expired ? 0 : static_cast<int64_t>(when);
        }
        // Domain is not honoured: the cookie stays bound to the host that set it.
    }

    std::string line = AsciiLower(host.view());
    line.append("\tFALSE\t").append(path).append(secure ? "\tTRUE\t" : "\tFALSE\t");
    line.append(std::to_string(expires)).append("\t").append(cookieName).append("\t");
    line.append(value);
    if (expired) {
        Remove(CookieLineKey(line));
    } else {
        Put(line);
    }
    return true;
}

std::vector<std::string> CookieJarLines() {
    Jar& jar = TheJar();
    std::lock_guard lock(jar.mutex);
    return jar.cookies.Lines();
}

void CookieJarMerge(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    const auto loaded = Keyed(before);
    const auto held = Keyed(after);
    Jar& jar = TheJar();
    std::lock_guard lock(jar.mutex);
    for (const auto& [key, line] : held) {
        const auto was = loaded.find(key);
        if (was == loaded.end() || was->second != line) jar.cookies.Put(line);
    }
    for (const auto& [key, line] : loaded) {
        if (held.contains(key)) continue;
        const std::string* now = jar.cookies.Find(key);
        if (now != nullptr && *now == line) jar.cookies.Remove(key);
    }
}

bool CookieJarSetCookie(const Text& host, const Text& name, const Text& data) {
    Jar& jar = TheJar();
    std::lock_guard lock(jar.mutex);
    return jar.cookies.SetCookie(host, name, data);
}

void CookieJarClear() {
    Jar& jar = TheJar();
    std::lock_guard lock(jar.mutex);
    jar.cookies.clear();
}

}  // namespace quorlith
