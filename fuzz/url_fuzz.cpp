// Properties of URL dissection and marker cutting on arbitrary bytes.
#include <cstdlib>

#include "FuzzInput.h"
#include "text/MarkerCut.h"
#include "text/Text.h"
#include "web/UrlParts.h"

using namespace quorlith;
using quorlith::fuzz::Require;

namespace {

bool Contains(const Text& whole, const Text& part) {
    return whole.view().find(part.view()) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput in(data, size);
    const int32_t start = in.Small();
    const bool flag = in.Byte() & 1;
    const Text left(in.Part());
    const Text right(in.Part());
    const Text url(in.Rest());

    // The path is "/" or a tail of the URL that begins with "/".
    const Text path = UrlPath(url);
    Require(!path.empty() && path.view().front() == '/');
    Require(path == Text("/") || url.view().ends_with(path.view()));

    // The host is never longer than the URL and holds no upper-case letter at a character start.
    const Text host = UrlHost(url);
    Require(host.size() <= url.size());
    const std::string_view h = host.view();
    for (size_t p = 0; p < h.size(); p += static_cast<unsigned char>(h[p]) >= 0x80 ? 2 : 1)
        Require(!(h[p] >= 'A' && h[p] <= 'Z'));

    (void)UrlPort(url);

    // What the cutting routines return stands in the text (the markers may hold the quote
    // placeholder, which only ever shortens them).
    Require(Contains(url, TextBetween(url, left, right, start, flag)));
    const Text before = TextBefore(url, left, start, flag);
    Require(url.view().starts_with(before.view()));
    return 0;
}
