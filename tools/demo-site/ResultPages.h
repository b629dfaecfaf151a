// The demo site's answers to a score query, in code page 936 like the real site's: a rejection
// page, or a result page that begins with the 18-byte head text.
//
// The page texts are written in this file's source as UTF-8, for legibility, and converted to
// code page 936 when a page is built; the conversion is checked once at start-up.
#pragma once

#include <string>
#include <vector>

namespace demosite {

struct Score {
    std::string subject;  // UTF-8
    std::string grade;
};

struct Candidate {
    std::string ticket;    // 准考证号, form field hkzh
    std::string identity;  // 身份证号, form field sfzh
    std::string name;      // UTF-8
    std::string school;    // UTF-8
    std::vector<Score> scores;
};

// The demo candidates (listed in the README).
const std::vector<Candidate>& DemoCandidates();
const Candidate* FindCandidate(const std::string& ticket, const std::string& identity);

// UTF-8 to code page 936; empty when the text holds a character that code page 936 lacks.
std::string ToGbk(const std::string& utf8);
// A code page 936 page in UTF-8, its meta tag's charset="gb2312" naming UTF-8 instead.
std::string ToUtf8Page(const std::string& gbkPage);

// The page for a wrong captcha or an unknown candidate: holds the rejection marker.
std::string RejectionPage();
// The page for a found candidate: the head text, a heading in the rows the client never shows,
// the site's notice (the fragment the client removes) and the score table.
std::string ResultPage(const Candidate& candidate);
// What an overloaded site sends with its status 503.
std::string BusyPage();

}  // namespace demosite
