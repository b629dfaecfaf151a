// The process-wide cookie store: Netscape-format cookie lines (domain, subdomain flag, path,
// secure flag, expiry, name, value, tab-separated) behind a mutex. Every cookie is bound to the
// one host that set it: its line names that host with the subdomain flag FALSE, whatever Domain
// the server gave, so a cookie never reaches another host, a sibling or a parent included.
// Each exchange works on a copy (a CookieSet), and merges back what it changed once it has
// completed, so overlapping exchanges never share a cookie engine.
// A cookie is identified by its domain, subdomain flag, path and name.
//
// The store is bounded, as a browser's is: every request loads its host's cookies into its
// cookie engine, at a cost that grows with the square of the count (10,000 cookies cost each
// request seconds), so a server that floods Set-Cookie lines must not be able to slow or stall
// every later request. A new cookie is refused while its host holds kMaxCookiesPerHost cookies
// or the set holds kMaxCookies; cookies already stored can still be changed and removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "text/Text.h"

namespace quorlith {

inline constexpr size_t kMaxCookiesPerHost = 150;
inline constexpr size_t kMaxCookies = 1000;

// A bounded set of host-bound cookie lines, keyed by CookieLineKey.
class CookieSet {
public:
    CookieSet() = default;
    // Put for each line, in order.
    explicit CookieSet(const std::vector<std::string>& lines);

    // Stores one cookie bound to exactly this host (no subdomains), whatever Domain the data
    // names. data is the value followed by attributes, as in "XYZ; path=/; expires=...": path
    // (default "/"), expires, max-age (saturated at the largest expiry) and secure are honoured;
    // a cookie already expired removes the stored one. A blank name, a host or a name or value
    // that a cookie line cannot hold is refused (false); a new cookie for which the set has no
    // room is dropped.
    bool SetCookie(const Text& host, const Text& name, const Text& data);

    // Stores a whole cookie line, replacing the one with the same key. False, and nothing
    // stored, for a line that is no cookie line, is not bound to one host, or finds no room.
    bool Put(const std::string& line);
    void Remove(const std::string& key);
    // The stored line with this key, or nullptr.
    const std::string* Find(const std::string& key) const;

    std::vector<std::string> Lines() const;
    // The lines bound to this host (compared in lower case).
    std::vector<std::string> LinesFor(std::string_view host) const;
    size_t size() const { return lines_.size(); }
    void clear() { lines_.clear(); }

private:
    bool HasRoom(const std::string& key) const;

    std::map<std::string, std::string> lines_;  // key -> line
};

// A copy of every stored line, for an exchange's own CookieSet.
std::vector<std::string> CookieJarLines();

// Brings back what one exchange changed: `before` is what it started from, `after` what it held
// at its end. New and changed cookies are stored; a cookie the exchange dropped (expired or
// deleted by the server) is removed, unless another exchange has changed it since. Cookies the
// exchange did not touch are left as they are in the jar. Lines not bound to one host are
// never stored.
void CookieJarMerge(const std::vector<std::string>& before, const std::vector<std::string>& after);

// CookieSet::SetCookie on the jar itself.
bool CookieJarSetCookie(const Text& host, const Text& name, const Text& data);

// Forgets every cookie (for tests).
void CookieJarClear();

// The identity of a Netscape cookie line: domain (lower case, without "#HttpOnly_"), subdomain
// flag, path and name; empty for a line that is not a cookie line.
std::string CookieLineKey(const std::string& line);

}  // namespace quorlith
