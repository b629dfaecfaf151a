// HTML escaping: the characters that would end text or an attribute value written as their
// character references.
//
// Example: gives a&lt;b &amp; &quot;c&quot;
//   std::string out;
//   page::AppendHtmlEscaped(out, "a<b & \"c\"", /*inAttribute=*/true);
#pragma once

#include <string>
#include <string_view>

namespace quorlith::page {

// "&amp;", "&lt;" and "&gt;" for '&', '<' and '>'; "&quot;" for '"' when inAttribute (text written
// between double quotes); empty for every other byte.
std::string_view HtmlEntity(char c, bool inAttribute);
// Appends the text with each byte HtmlEntity names replaced by its reference.
void AppendHtmlEscaped(std::string& out, std::string_view text, bool inAttribute);

}  // namespace quorlith::page
