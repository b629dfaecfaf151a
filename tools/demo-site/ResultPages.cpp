/*
 * Builds the demo site's candidate list and its three pages. DemoCandidates holds the candidates
 * in a function-local static, and FindCandidate scans it for a record whose ticket and identity
 * both match. Each page is composed as UTF-8 text and passed whole through ToGbk, which converts
 * it with one iconv call. A character that code page 936 lacks makes the page empty, and main
 * checks for that before serving. ToUtf8Page reverses the conversion for the UTF-8 answer mode and
 * rewrites the charset declaration.
 */
#include "ResultPages.h"

#include <iconv.h>

#include <cerrno>

#include "page/HtmlEscape.h"

namespace demosite {

// Built on the first call and kept for the life of the program, so the pointers FindCandidate
// returns into it stay valid.
const std::vector<Candidate>& DemoCandidates() {
    static const std::vector<Candidate> candidates = {
        {"16010100001",
         "110101200001010010",
         "林晓",
         "示范市第一中学",
         {{"语文", "A"},
          {"数学", "A"},
          {"英语", "B"},
          {"物理", "A"},
          {"化学", "B"},
          {"生物", "A"},
          {"思想政治", "B"},
          {"历史", "C"},
          {"地理", "B"},
          {"信息技术", "合格"},
          {"通用技术", "合格"}}},
        {"16010100002",
         "110101200003150025",
         "周宁",
         "示范市第二中学",
         {{"语文", "B"},
          {"数学", "C"},
          {"英语", "A"},
          {"物理", "D"},
          {"化学", "C"},
          {"生物", "B"},
          {"思想政治", "A"},
          {"历史", "A"},
          {"地理", "A"},
          {"信息技术", "合格"},
          {"通用技术", "合格"}}},
        {"16010200003",
         "110101199912310035",
         "何远",
         "示范县实验中学",
         {{"语文", "C"},
          {"数学", "B"},
          {"英语", "C"},
          {"物理", "B"},
          {"化学", "A"},
          {"生物", "C"},
          {"思想政治", "E"},
          {"历史", "D"},
          {"地理", "C"},
          {"信息技术", "合格"},
          {"通用技术", "不合格"}}},
        // an identity-card number ending in the check character X
        {"16010200004",
         "31010120000229004X",
         "苏溪",
         "示范县实验中学",
         {{"语文", "A"},
          {"数学", "A"},
          {"英语", "A"},
          {"物理", "B"},
          {"化学", "A"},
          {"生物", "B"},
          {"思想政治", "C"},
          {"历史", "B"},
          {"地理", "A"},
          {"信息技术", "合格"},
          {"通用技术", "合格"}}},
    };
    return candidates;
}

const Candidate* FindCandidate(const std::string& ticket, const std::string& identity) {
    for (const Candidate& candidate : DemoCandidates()) {
        // The comparison is exact and case-sensitive, so "31010120000229004x" with a lowercase x
        // finds no candidate.
        if (candidate.ticket == ticket && candidate.identity == identity) return &candidate;
    }
    return nullptr;
}

namespace {

// The whole text converted, or empty when any of it does not convert. room: output bytes per
// input byte that always suffice.
std::string Convert(const std::string& text, const char* from, const char* to, size_t room) {
    iconv_t cd = iconv_open(to, from);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): (iconv_t)-1 is iconv_open's failure value.
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    // The buffer is input size times room plus 16 bytes of slack. For example, a 10-byte input
    // with room 2 gets a 36-byte buffer.
    std::string out(text.size() * room + 16, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    // A single call converts everything. An invalid or unconvertible sequence, a truncated
    // trailing character, or too small a buffer all return -1, and Convert then returns empty
    // rather than a partial page.
    const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) return {};
    // outLeft counts the unused bytes at the buffer's end; dropping them leaves exactly the
    // converted text.
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace

std::string ToGbk(const std::string& utf8) {
    // Code page 936 never takes more bytes than UTF-8 for the same text.
    return Convert(utf8, "UTF-8", "CP936", 1);
}

std::string ToUtf8Page(const std::string& gbkPage) {
    // A two-byte character becomes at most three bytes.
    std::string page = Convert(gbkPage, "CP936", "UTF-8", 2);
    const std::string declared = "charset=gb2312";
    // Each search resumes at the replaced spot. The replacement does not contain the declared
    // text, so the loop ends. A failed conversion leaves the page empty, and the loop then does
    // nothing.
    for (size_t at = page.find(declared); at != std::string::npos; at = page.find(declared, at)) {
        page.replace(at, declared.size(), "charset=utf-8");
    }
    return page;
}

namespace {

// Appears twice in the rejection page, in the alert and in a paragraph, so either copy identifies
// a rejection.
constexpr const char* kMarker = "请认真核对考生的会考证号、身份证号和验证码！";
// Nine characters of two bytes each in code page 936 give the 18-byte head text. The head comes
// before the html tag.
constexpr const char* kHead = "您的验证码是正确的";
// The site's notice, three lines joined by CR LF; the client removes it byte for byte.
constexpr const char* kNotice =
    "<p>　</p>\r\n"
    "<p><u><font color=\"#FF0000\" size=\"6\" face=\"黑体\">"
    "注意：考生成绩以各市学考管理部门打印下发的成绩册为准！</font></u></p>\r\n"
    "<p><font face=\"黑体\" size=\"4\">2016年下半年各科成绩</font></p>";

// Quotes are escaped too, though these values stand only in text.
std::string Escape(const std::string& text) {
    std::string out;
    quorlith::page::AppendHtmlEscaped(out, text, /*inAttribute=*/true);
    return out;
}

}  // namespace

std::string RejectionPage() {
    // The doubled backslash puts a JavaScript "\n" escape into the alert string, not a real line
    // break in the page.
    return ToGbk(std::string("<html><head><meta http-equiv=\"Content-Type\" "
                             "content=\"text/html; charset=gb2312\"></head><body>"
                             "<script language=\"javascript\">alert(\"") +
                 kMarker + "\\n核对无误后，请重新输入！\");history.back();</script>" + "<p>" +
                 kMarker + "</p></body></html>");
}

std::string BusyPage() {
    return ToGbk(
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
        "<title>503 Service Unavailable</title></head><body><h1>Service Unavailable</h1>"
        "<p>服务器繁忙，请稍后再试。</p></body></html>");
}

std::string ResultPage(const Candidate& candidate) {
    std::string page = kHead;
    page +=
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
        "<title>示范省普通高中学业水平考试学考成绩查询</title></head>\r\n"
        "<body>\r\n"
        // The heading fills the top rows of the page, which the client never shows.
        "<table width=\"100%\" height=\"160\" cellspacing=\"0\" cellpadding=\"4\">"
        "<tr><td align=\"center\" valign=\"middle\" bgcolor=\"#d8e4f0\">"
        "<h2>示范省教育考试院</h2>"
        "<p>普通高中学业水平考试学考成绩查询系统</p></td></tr></table>\r\n";
    page += kNotice;
    page += "\r\n<p>考生：" + Escape(candidate.name) + "　准考证号：" + candidate.ticket +
            "　学校：" + Escape(candidate.school) + "</p>\r\n";
    page +=
        "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"360\">\r\n"
        "<tr><th>科目</th><th>成绩等级</th></tr>\r\n";
    for (const Score& score : candidate.scores) {
        page += "<tr><td>" + Escape(score.subject) + "</td><td align=\"center\">" +
                Escape(score.grade) + "</td></tr>\r\n";
    }
    page +=
        "</table>\r\n<p class=\"comment\">等级 A 至 E，A "
        "为最高；信息技术与通用技术为合格性考试。</p>\r\n"
        "</body></html>\r\n";
    // Conversion happens only after the whole page is composed, so one unconvertible name, school
    // or grade empties the entire page.
    return ToGbk(page);
}

}  // namespace demosite
