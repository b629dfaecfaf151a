// Small pieces that several benchmark binaries share: the bare libcurl GET that stands as the
// peer of WebAccess, and the process's own memory figures. The Google Benchmark binaries find
// the medians of paired timings in BenchPairs.h.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <string>

namespace quorlith::bench {

inline size_t AppendToString(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// What any program does to fetch a page with libcurl and nothing more: a fresh easy handle, the
// body appended to a string.
inline std::string BareCurlGet(const std::string& url) {
    std::string body;
    CURL* easy = curl_easy_init();
    if (easy == nullptr) return body;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, AppendToString);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    return body;
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM", "RssAnon"), -1 when it is not there.
inline long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') {
            return std::stol(line.substr(n + 1));
        }
    }
    return -1;
}

}  // namespace quorlith::bench
