// HTML escaping, for text and for attribute values between double quotes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "page/HtmlEscape.h"

namespace quorlith::page {
namespace {

struct EscapeCase {
    const char* name;
    std::string_view text;
    bool inAttribute;
    std::string_view escaped;

    friend void PrintTo(const EscapeCase& row, std::ostream* os) { *os << row.name; }
};

class HtmlEscapeTable : public testing::TestWithParam<EscapeCase> {};

TEST_P(HtmlEscapeTable, AppendsEscaped) {
    const EscapeCase& c = GetParam();
    std::string out = "<p>";  // what is there already stays as it is
    AppendHtmlEscaped(out, c.text, c.inAttribute);
    EXPECT_EQ(out, "<p>" + std::string(c.escaped));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlEscapeTable,
    testing::Values(EscapeCase{"Empty", "", false, ""},
                    EscapeCase{"Markup", "a<b>&c", false, "a&lt;b&gt;&amp;c"},
                    EscapeCase{"MarkupInAttribute", "a<b>&c", true, "a&lt;b&gt;&amp;c"},
                    // A double quote ends only an attribute value; in text it stays.
                    EscapeCase{"QuoteInText", "say \"hi\"", false, "say \"hi\""},
                    EscapeCase{"QuoteInAttribute", "say \"hi\"", true, "say &quot;hi&quot;"},
                    EscapeCase{"ApostropheStays", "it's", true, "it's"},
                    EscapeCase{"ReferenceEscapedAgain", "&amp;", false, "&amp;amp;"},
                    EscapeCase{"Utf8Untouched", "\xE4\xB8\xAD<", true, "\xE4\xB8\xAD&lt;"}),
    [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace quorlith::page
