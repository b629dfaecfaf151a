#include "query/QueryAnswer.h"

#include <optional>
#include <string>
#include <string_view>

#include "codepage/CodePage.h"
#include "text/AsciiText.h"

namespace quorlith {

namespace {

// The header and page text is lowered byte by byte (AsciiLower): the page may be in any encoding,
// so nothing here steps by code page 936 characters.

// The charset named after "charset" within the lowered text, if any: "charset = 'utf-8'" gives
// "utf-8".
std::optional<std::string> CharsetIn(std::string_view lowered) {
    for (size_t at = lowered.find("charset"); at != std::string_view::npos;
         at = lowered.find("charset", at + 1)) {
        size_t p = at + 7;
        while (p < lowered.size() && IsAsciiBlank(lowered[p])) ++p;
        if (p >= lowered.size() || lowered[p] != '=') continue;
        ++p;
        while (p < lowered.size() &&
               (IsAsciiBlank(lowered[p]) || lowered[p] == '"' || lowered[p] == '\''))
            ++p;
        const size_t begin = p;
        while (p < lowered.size() && ((lowered[p] >= 'a' && lowered[p] <= 'z') ||
                                      (lowered[p] >= '0' && lowered[p] <= '9') ||
                                      lowered[p] == '-' || lowered[p] == '_')) {
            ++p;
        }
        if (p > begin) return std::string(lowered.substr(begin, p - begin));
    }
    return std::nullopt;
}

bool NamesUtf8(const std::string& charset) {
    return charset == "utf-8" || charset == "utf8";
}

// The charset of the Content-Type header line, if it names one.
std::optional<std::string> HeaderCharset(const Text& headers) {
    const std::string lowered = AsciiLower(headers.view());
    std::optional<std::string> charset;
    size_t begin = 0;
    while (begin < lowered.size()) {
        size_t end = lowered.find("\r\n", begin);
        if (end == std::string::npos) end = lowered.size();
        const std::string_view line(lowered.data() + begin, end - begin);
        if (line.starts_with("content-type:")) {
            if (auto named = CharsetIn(line)) charset = named;
        }
        begin = end + 2;
    }
    return charset;
}

// The charset of the first <meta> tag that names one in the page's opening bytes.
std::optional<std::string> MetaCharset(const Bytes& answer) {
    const std::string lowered = AsciiLower(answer.view().substr(0, kCharsetSniffBytes));
    for (size_t at = lowered.find("<meta"); at != std::string::npos;
         at = lowered.find("<meta", at + 1)) {
        const size_t end = lowered.find('>', at);
        const std::string_view tag(lowered.data() + at,
                                   (end == std::string::npos ? lowered.size() : end) - at);
        if (auto named = CharsetIn(tag)) return named;
    }
    return std::nullopt;
}

}  // namespace

int32_t HttpStatus(const Text& headers) {
    const std::string_view h = headers.view();
    if (!h.starts_with("HTTP/")) return 0;
    size_t p = h.find(' ');
    if (p == std::string_view::npos) return 0;
    while (p < h.size() && h[p] == ' ') ++p;
    int32_t status = 0;
    int digits = 0;
    for (; p < h.size() && h[p] >= '0' && h[p] <= '9' && digits < 3; ++p, ++digits) {
        status = status * 10 + (h[p] - '0');
    }
    const bool whole = digits == 3 && (p == h.size() || h[p] == ' ' || h[p] == '\r');
    return whole ? status : 0;
}

bool DeclaresUtf8(const Bytes& answer, const Text& headers) {
    if (const auto charset = HeaderCharset(headers)) return NamesUtf8(*charset);
    const auto charset = MetaCharset(answer);
    return charset && NamesUtf8(*charset);
}

Bytes AnswerInGb18030(const Bytes& answer, const Text& headers) {
    return DeclaresUtf8(answer, headers) ? Utf8ToGb18030(answer) : answer;
}

}  // namespace quorlith
