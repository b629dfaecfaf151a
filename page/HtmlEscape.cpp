/*
 * Escapes the bytes that would end HTML text or a double-quoted attribute value; every other byte,
 * including each byte of a multibyte UTF-8 character, is appended unchanged.
 */
#include "page/HtmlEscape.h"

namespace quorlith::page {

std::string_view HtmlEntity(char c, bool inAttribute) {
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            // A double quote can only end a quoted attribute value, so plain text keeps it as it
            // is.
            return inAttribute ? "&quot;" : std::string_view();
        default:
            return {};
    }
}

void AppendHtmlEscaped(std::string& out, std::string_view text, bool inAttribute) {
    for (const char c : text) {
        const std::string_view entity = HtmlEntity(c, inAttribute);
        if (entity.empty()) {
            out += c;
        } else {
            out += entity;
        }
    }
}

}  // namespace quorlith::page
