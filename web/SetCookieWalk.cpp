/*
 * Splits raw response headers into lines and, for each Set-Cookie line, appends its pair before
 * ";" plus ";" to one cookie string, optionally recording each line's name and data.
 */
#include "web/SetCookieWalk.h"

#include <string>
#include <string_view>

#include "text/MarkerCut.h"

namespace quorlith {

Text SetCookieWalk(const Text& rawHeaders, std::vector<SetCookieLine>* cookies) {
    const Text marker("Set-Cookie: ");
    // Headers holding the marker nowhere give empty text without walking any line.
    if (TextFind(rawHeaders, marker, /*start=*/1, /*ignoreCase=*/true) == -1) return Text();
    std::string accumulator;
    std::string_view rest = rawHeaders.view();
    while (!rest.empty()) {
        const size_t lf = rest.find('\n');
        std::string_view view = rest.substr(0, lf);
        rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
        // Only a CR that stood before an LF is dropped; a last line with no LF keeps its CR.
        if (lf != std::string_view::npos && view.ends_with('\r')) view.remove_suffix(1);
        Text line(view);
        if (TextFind(line, marker, /*start=*/1, /*ignoreCase=*/true) == -1) continue;
        // The marker may stand anywhere in the line; the first 12 bytes go all the same.
        line = TextRight(line, TextLength(line) - TextLength(marker));
        accumulator.append(TextBefore(line, ";").view()).push_back(';');
        if (cookies != nullptr) {
            const int32_t equals = TextFind(line, "=");
            // Positions are 1-based: for "a=b", equals is 2, so the name is the first byte "a" and
            // the data the last 3-2=1 byte "b".
            cookies->push_back({TextLeft(line, equals - 1),
                                equals == -1 ? line : TextRight(line, TextLength(line) - equals)});
        }
    }
    return Text(std::move(accumulator));
}

}  // namespace quorlith
