#include "page/TagBounds.h"

#include <array>
#include <cstdint>

#include "text/AsciiText.h"

namespace quorlith::page {

namespace {

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// The characters libxml2 2.9 reads as part of a tag's or an attribute's name.
bool IsNameChar(char c) {
    return IsLetter(c) || (c >= '0' && c <= '9') || c == ':' || c == '-' || c == '_' || c == '.';
}

class Pass {
public:
    Pass(std::string_view html, int maxAttributes) : html_(html), max_(maxAttributes) {}

    std::optional<std::string> Run() {
        while (at_ < html_.size()) {
            const size_t lt = html_.find('<', at_);
            if (lt == std::string_view::npos) break;
            at_ = lt + 1;
            if (StartsWithIgnoringAsciiCase(html_.substr(at_), "!--")) {
                // libxml2 ends a comment at the first "-->".
                const size_t end = html_.find("-->", at_ + 3);
                at_ = end == std::string_view::npos ? html_.size() : end + 3;
            } else if (at_ < html_.size() && IsLetter(html_[at_])) {
                StartTag();
            } else if (at_ + 1 < html_.size() && html_[at_] == '/' && IsLetter(html_[at_ + 1])) {
                EndTag(lt);
            }
            // Anything else after '<' ("<!", "<?", "< ") is left to the parser.
        }
        if (!changed_) return std::nullopt;
        out_.append(html_.substr(copied_));
        return std::move(out_);
    }

private:
    void StartTag() {
        const size_t nameStart = at_;
        while (at_ < html_.size() && IsNameChar(html_[at_])) ++at_;
        const std::string_view name = html_.substr(nameStart, at_ - nameStart);
        ++starts_[Bucket(name)];
        int count = 0;
        for (;;) {
            const size_t before = at_;  // an attribute left out goes with the blanks before it
            while (at_ < html_.size() && IsAsciiBlank(html_[at_])) ++at_;
            if (at_ >= html_.size()) return;
            if (html_[at_] == '>') {
                ++at_;
                break;
            }
            if (html_[at_] == '/' && at_ + 1 < html_.size() && html_[at_ + 1] == '>') {
                at_ += 2;
                break;
            }
            Attribute();
            if (++count > max_) Leave(before, at_);
        }
        if (EqualsIgnoringAsciiCase(name, "script") || EqualsIgnoringAsciiCase(name, "style")) {
            RawText(name);
        }
    }

    // An end tag runs to the next '>' whatever it holds. It is left out when its name (or one
    // sharing its bucket) has had 64 more end tags kept than start tags: it can close nothing a
    // start tag opened. The 64 leave room for the elements libxml2 opens by itself (html, body,
    // p) and for end tags it ignores while their element is open. A page within the bound never
    // loses one; a page made of unmatched end tags loses all but 64 of each name.
    void EndTag(size_t lt) {
        const size_t nameStart = at_ + 1;
        size_t nameEnd = nameStart;
        while (nameEnd < html_.size() && IsNameChar(html_[nameEnd])) ++nameEnd;
        const size_t gt = html_.find('>', nameEnd);
        at_ = gt == std::string_view::npos ? html_.size() : gt + 1;
        const size_t bucket = Bucket(html_.substr(nameStart, nameEnd - nameStart));
        if (ends_[bucket] >= starts_[bucket] + kUnmatchedEndTags) {
            Leave(lt, at_);
            return;
        }
        ++ends_[bucket];
    }

    static size_t Bucket(std::string_view name) {
        uint32_t hash = 2166136261u;
        for (char c : name) hash = (hash ^ static_cast<unsigned char>(AsciiLower(c))) * 16777619u;
        return hash % kBuckets;
    }

    // One attribute as libxml2 reads it: a name, blanks, and '=' with a value, or something that
    // is no name, which the parser skips up to a blank or the tag's end.
    void Attribute() {
        const char first = html_[at_];
        if (IsLetter(first) || first == '_' || first == ':' || first == '.') {
            while (at_ < html_.size() && IsNameChar(html_[at_])) ++at_;
            size_t after = at_;
            while (after < html_.size() && IsAsciiBlank(html_[after])) ++after;
            if (after >= html_.size() || html_[after] != '=') return;
            at_ = after + 1;
            while (at_ < html_.size() && IsAsciiBlank(html_[at_])) ++at_;
            if (at_ >= html_.size()) return;
            const char quote = html_[at_];
            if (quote == '"' || quote == '\'') {
                // An unclosed quote runs to the end of the page, as it does for the parser.
                const size_t close = html_.find(quote, at_ + 1);
                at_ = close == std::string_view::npos ? html_.size() : close + 1;
            } else {
                while (at_ < html_.size() && !IsAsciiBlank(html_[at_]) && html_[at_] != '>') ++at_;
            }
            return;
        }
        while (at_ < html_.size() && !IsAsciiBlank(html_[at_]) && html_[at_] != '>' &&
               !(html_[at_] == '/' && at_ + 1 < html_.size() && html_[at_ + 1] == '>'))
            ++at_;
    }

    // A script's or style sheet's content, which the parser ends at the first "</" and its name.
    void RawText(std::string_view name) {
        for (size_t end = html_.find("</", at_); end != std::string_view::npos;
             end = html_.find("</", end + 2)) {
            if (StartsWithIgnoringAsciiCase(html_.substr(end + 2), name)) {
                at_ = end;
                return;
            }
        }
        at_ = html_.size();
    }

    void Leave(size_t from, size_t to) {
        if (!changed_) out_.reserve(html_.size());
        changed_ = true;
        out_.append(html_.substr(copied_, from - copied_));
        copied_ = to;
    }

    static constexpr size_t kBuckets = 1024;
    static constexpr uint64_t kUnmatchedEndTags = 64;

    std::string_view html_;
    int max_;
    // Start and kept end tags by bucket of their names: names sharing a bucket are counted
    // together, which only keeps more end tags.
    std::array<uint64_t, kBuckets> starts_{};
    std::array<uint64_t, kBuckets> ends_{};
    size_t at_ = 0;
    size_t copied_ = 0;
    bool changed_ = false;
    std::string out_;
};

}  // namespace

std::optional<std::string> BoundTags(std::string_view html, int maxAttributes) {
    return Pass(html, maxAttributes).Run();
}

}  // namespace quorlith::page
