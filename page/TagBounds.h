// A linear pass over the page's bytes before libxml2's HTML parser reads them, which bounds what
// the parser spends most on:
//   - libxml2 2.9 checks each attribute of a tag against every earlier one (200,000 attributes in
//     one tag take about a minute): attributes of a tag past the first `maxAttributes` are left
//     out;
//   - each end tag it cannot match costs it an error report and a search of the open elements
//     (16 MiB of them take 1.2 s): end tags of a name past 64 more than its start tags are left
//     out, since they can close nothing.
// Nothing else changes. The pass reads tags, comments and the raw text of scripts and style sheets
// as the parser does, so that a page within the bounds comes back byte for byte, and the words of
// the text are never taken for attributes.
//
// Example:
//   using namespace page;
//   BoundTags("<p a=1 b=2 c=3>x</p>", 2) == "<p a=1 b=2>x</p>";
//   BoundTags("<!-- <p a b c> -->", 2) == std::nullopt;  // unchanged
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorlith::page {

// The page with the excess attributes and end tags left out, or nothing when there are none (so
// that a page within the bounds is not copied).
std::optional<std::string> BoundTags(std::string_view html, int maxAttributes);

}  // namespace quorlith::page
