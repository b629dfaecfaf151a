/*
 * Reduces a page's style attributes and HTML attribute values to short, bounded forms that can be
 * written back out. ReduceStyle splits a style into declarations, lowercases each name, collapses
 * the blanks in each value and hands them to a StyleWriter in page order. The writer keeps only
 * the properties it lists and clamps every length to the ValueBounds. It stops at 16 declarations,
 * and meanwhile adds up in a StyleEffect what the kept declarations do to the element's font, line
 * height, spacing and size. Finish must come after the last Declaration, because it folds a
 * percentage line height into the effect and then moves the effect out. The exported helpers
 * return nullopt for a value they reject, so the caller leaves that attribute or declaration out.
 */
#include "page/PageStyle.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "text/AsciiText.h"

namespace quorlith::page {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsHex(char c) {
    return IsDigit(c) || (AsciiLower(c) >= 'a' && AsciiLower(c) <= 'f');
}
bool IsLetter(char c) {
    return AsciiLower(c) >= 'a' && AsciiLower(c) <= 'z';
}

// Splits on ASCII blanks and never yields an empty piece, so leading, trailing or repeated blanks
// add no part; an empty or all-blank string gives an empty vector.
std::vector<std::string_view> SplitBlanks(std::string_view s) {
    std::vector<std::string_view> parts;
    size_t at = 0;
    while (at < s.size()) {
        while (at < s.size() && IsAsciiBlank(s[at])) ++at;
        size_t end = at;
        while (end < s.size() && !IsAsciiBlank(s[end])) ++end;
        if (end > at) parts.push_back(s.substr(at, end - at));
        at = end;
    }
    return parts;
}

// A plain decimal number: digits, then optionally '.' and digits; the rest of the text is its
// unit. Numbers beyond a billion are read as a billion.
struct Number {
    // Never negative: the sign is held apart in `negative`.
    double value;
    bool negative;
    // Whatever follows the number, unchecked here; callers compare it with the units they accept,
    // so "5 px" has the unit " px" and is rejected by them.
    std::string_view unit;
};

std::optional<Number> ReadNumber(std::string_view s) {
    Number n{0, false, {}};
    size_t at = 0;
    // Only '-' is read as a sign: "+5" and ".5" have no leading digit and give nullopt.
    if (at < s.size() && s[at] == '-') {
        n.negative = true;
        ++at;
    }
    const size_t digits = at;
    while (at < s.size() && IsDigit(s[at])) {
        // Capping at each digit keeps the value bounded, so "99999999999" reads as 1e9; the
        // fraction is added afterwards, so a capped value may sit just above 1e9.
        n.value = std::min(n.value * 10 + (s[at] - '0'), 1e9);
        ++at;
    }
    if (at == digits) return std::nullopt;
    if (at < s.size() && s[at] == '.') {
        ++at;
        const size_t fraction = at;
        double scale = 0.1;
        while (at < s.size() && IsDigit(s[at])) {
            n.value += (s[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        // A '.' must be followed by a digit: "5." and "5.px" are rejected, while "5.25" reads as
        // 5.25.
        if (at == fraction) return std::nullopt;
    }
    n.unit = s.substr(at);
    return n;
}

std::string Pixels(int px) {
    return std::to_string(px) + "px";
}

// A length in a style: pixels, points or a bare number (read as pixels), clamped to [0, maxPx].
// The value is written as the page wrote it when it lies inside the bound.
std::optional<std::string> StyleLength(std::string_view value, int maxPx, double* px) {
    // For example, "12pt" sets *px to 16 and is written back as "12pt", and with maxPx 200,
    // "300px" becomes "200px".
    const std::optional<Number> n = ReadNumber(value);
    if (!n) return std::nullopt;
    double pixels;
    if (n->unit.empty() || EqualsIgnoringAsciiCase(n->unit, "px")) {
        pixels = n->value;
    } else if (EqualsIgnoringAsciiCase(n->unit, "pt")) {
        // A point is 4/3 px, so 12pt is 16px.
        pixels = n->value * 4 / 3;
    } else {
        return std::nullopt;
    }
    // A negative length becomes 0px, while "-0" has 0 pixels and is kept as written.
    if (n->negative && pixels > 0) {
        *px = 0;
        return Pixels(0);
    }
    // The bound is checked in pixels, so with maxPx 200, "160pt" (213.3px) becomes "200px".
    if (pixels > maxPx) {
        *px = maxPx;
        return Pixels(maxPx);
    }
    *px = pixels;
    return std::string(value);
}

// The upper bound the size estimate takes for a font-size keyword.
std::optional<double> FontKeywordPx(std::string_view value) {
    // Matched without regard to case; any other word, such as "smaller", gives nullopt, and the
    // font-size declaration is then dropped.
    static constexpr std::array<std::pair<std::string_view, double>, 7> kSizes{{{"xx-small", 12},
                                                                                {"x-small", 13},
                                                                                {"small", 16},
                                                                                {"medium", 20},
                                                                                {"large", 23},
                                                                                {"x-large", 30},
                                                                                {"xx-large", 40}}};
    for (const auto& [name, px] : kSizes)
        if (EqualsIgnoringAsciiCase(value, name)) return px;
    return std::nullopt;
}

// Holds one element's reduced style while its declarations arrive in order. The text grows with
// each kept declaration, and the size figures only grow, except fontPx, which the last font-size
// sets.
class StyleWriter {
public:
    StyleWriter(double parentFontPx, const ValueBounds& bounds)
        : parentFontPx_(parentFontPx), bounds_(bounds) {}

    void Declaration(std::string_view name, std::string_view value);
    StyleEffect Finish();

private:
    // Every kept declaration counts, duplicates included, and a margin or padding shorthand can
    // take four.
    static constexpr int kMaxDeclarations = 16;

    bool Full() const { return count_ >= kMaxDeclarations; }
    // Adds the declaration unless 16 are there already; what it does to the element's size may
    // be counted only when it was added.
    bool Emit(std::string_view name, std::string_view value) {
        if (Full()) return false;
        if (!effect_.text.empty()) effect_.text += "; ";
        effect_.text.append(name).append(": ").append(value);
        ++count_;
        return true;
    }
    // A margin, padding or indent; `vertical` says which way it takes room.
    bool Spacing(std::string_view name, std::string_view value, bool vertical);
    void Sides(std::string_view property, std::string_view value);
    void Border(std::string_view value);

    // The font size around the element. It is the floor for a keyword size, and Finish uses it
    // when the style sets no size of its own.
    double parentFontPx_;
    ValueBounds bounds_;
    StyleEffect effect_;
    int count_ = 0;
    // The last percentage line height seen, capped at 500; it is applied in Finish, once the font
    // size is final.
    double lineHeightPercent_ = 0;
};

bool StyleWriter::Spacing(std::string_view name, std::string_view value, bool vertical) {
    double px = 0;
    const std::optional<std::string> kept = StyleLength(value, bounds_.maxSpacing, &px);
    if (!kept || !Emit(name, *kept)) return false;
    (vertical ? effect_.verticalPx : effect_.horizontalPx) += static_cast<int>(px + 0.999);
    return true;
}

// "margin: 1px 2px" and the like, written as its four parts (top, right, bottom, left).
void StyleWriter::Sides(std::string_view property, std::string_view value) {
    const std::vector<std::string_view> parts = SplitBlanks(value);
    if (parts.empty() || parts.size() > 4) return;
    double px = 0;
    // Any part that is not a length drops the whole shorthand before anything is written.
    for (std::string_view part : parts)
        if (!StyleLength(part, bounds_.maxSpacing, &px)) return;
    // Which part each side takes, by part count, as in CSS shorthands: "5px 10px" gives 5px to top
    // and bottom and 10px to right and left.
    static constexpr std::array<std::array<size_t, 4>, 4> kSideOf{
        {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}}};
    static constexpr std::array<std::string_view, 4> kSides{"-top", "-right", "-bottom", "-left"};
    for (size_t side = 0; side < 4; ++side) {
        const std::string name = std::string(property).append(kSides[side]);
        // Each side is its own declaration, emitted and counted only while fewer than 16 are kept;
        // top and bottom (even sides) count as vertical.
        Spacing(name, parts[kSideOf[parts.size() - 1][side]], side % 2 == 0);
    }
}

void StyleWriter::Border(std::string_view value) {
    std::optional<std::string> width, style, color;
    for (std::string_view part : SplitBlanks(value)) {
        double px = 0;
        // Each part goes to the first of width, style and color that it fits and that is still
        // empty; a part that fits none of them drops the whole border, so "1px 2px solid" is
        // dropped.
        if (auto w = StyleLength(part, bounds_.maxBorder, &px); w && !width) {
            width = w;
        } else if (auto s = KeywordValue(part, {"none", "hidden", "dotted", "dashed", "solid",
                                                "double", "groove", "ridge", "inset", "outset"});
                   s && !style) {
            style = s;
        } else if (auto c = ColorValue(part, true); c && !color) {
            color = c;
        } else {
            return;
        }
    }
    // The kept width may be a clamped "Npx", so it is read again for its pixels, then counted
    // twice into the vertical room.
    if (width && Emit("border-width", *width)) {
        double px = 0;
        StyleLength(*width, bounds_.maxBorder, &px);
        effect_.verticalPx += 2 * static_cast<int>(px + 0.999);
    }
    if (style) Emit("border-style", *style);
    if (color) Emit("border-color", *color);
}

void StyleWriter::Declaration(std::string_view name, std::string_view value) {
    // A full writer or an empty value ignores the declaration; names not listed below leave kept
    // empty and are dropped too.
    if (Full() || value.empty()) return;
    std::optional<std::string> kept;
    if (name == "color" || name == "background-color" || name == "border-color") {
        kept = ColorValue(value, true);
    } else if (name == "background") {
        for (std::string_view part : SplitBlanks(value)) {
            // Only the first part that reads as a color survives, as background-color; everything
            // else in the shorthand is left out.
            if (auto color = ColorValue(part, true)) {
                Emit("background-color", *color);
                break;
            }
        }
        return;
    } else if (name == "font-size") {
        if (std::optional<double> px = FontKeywordPx(value)) {
            // A keyword's size is taken as at least the parent's, so "small" inside a 30px parent
            // estimates 30px, not 16.
            effect_.fontPx = std::max(parentFontPx_, *px);
            kept = AsciiLower(value);
        } else {
            // Only absolute sizes: a size relative to the one around it could grow at every level.
            double pixels = 0;
            const std::optional<Number> n = ReadNumber(value);
            // A bare number, a negative, any unit other than px or pt, or a size under 1px is
            // dropped. The 1 << 30 bound leaves the size unclamped so it is capped here: with
            // maxFontPx 72, "100pt" (133.3px) is written as "72px".
            if (!n || n->negative || n->unit.empty() || !StyleLength(value, 1 << 30, &pixels) ||
                pixels < 1)
                return;
            effect_.fontPx = std::min<double>(pixels, bounds_.maxFontPx);
            kept = pixels > bounds_.maxFontPx ? Pixels(bounds_.maxFontPx) : std::string(value);
        }
    } else if (name == "font-family") {
        // Each name is wrapped in double quotes; blanks inside a name were already collapsed to
        // one by ReduceStyle.
        kept = FontFamilies(value, true);
    } else if (name == "font-weight") {
        kept = KeywordValue(value, {"normal", "bold", "bolder", "lighter", "100", "200", "300",
                                    "400", "500", "600", "700", "800", "900"});
    } else if (name == "font-style") {
        kept = KeywordValue(value, {"normal", "italic", "oblique"});
    } else if (name == "text-decoration") {
        // One to three words, each of them a listed keyword, written back in lowercase; one
        // unknown word drops them all.
        const std::vector<std::string_view> parts = SplitBlanks(value);
        if (parts.empty() || parts.size() > 3) return;
        std::string all;
        for (std::string_view part : parts) {
            const auto word = KeywordValue(part, {"none", "underline", "overline", "line-through"});
            if (!word) return;
            all += (all.empty() ? "" : " ") + *word;
        }
        kept = all;
    } else if (name == "text-align") {
        kept = KeywordValue(value, {"left", "right", "center", "justify"});
    } else if (name == "vertical-align") {
        kept = KeywordValue(value, {"baseline", "sub", "super", "top", "middle", "bottom",
                                    "text-top", "text-bottom"});
    } else if (name == "margin" || name == "padding") {
        Sides(name, value);
        return;
    } else if (name == "margin-top" || name == "margin-bottom" || name == "padding-top" ||
               name == "padding-bottom") {
        Spacing(name, value, true);
        return;
    } else if (name == "margin-left" || name == "margin-right" || name == "padding-left" ||
               name == "padding-right" || name == "text-indent") {
        Spacing(name, value, false);
        return;
    } else if (name == "line-height") {
        double px = 0;
        if (EqualsIgnoringAsciiCase(value, "normal")) {
            kept = "normal";
        } else if (const std::optional<Number> n = ReadNumber(value); n && n->unit == "%") {
            if (n->negative) return;
            lineHeightPercent_ = std::min(n->value, 500.0);
            kept = n->value > 500 ? std::string("500%") : std::string(value);
        } else if ((kept = StyleLength(value, bounds_.maxSpacing, &px))) {
            effect_.lineHeightPx = std::max(effect_.lineHeightPx, px);
        }
    } else if (name == "width" || name == "height") {
        const std::optional<Number> n = ReadNumber(value);
        // Percentage widths are kept up to 100% and add nothing to widthPx; a percentage height is
        // dropped.
        if (n && n->unit == "%") {
            if (name == "height" || n->negative) return;
            kept = n->value > 100 ? std::string("100%") : std::string(value);
        } else {
            double px = 0;
            kept = StyleLength(value, bounds_.maxLength, &px);
            // Only the largest width or height seen counts, rounded up.
            int& size = name == "height" ? effect_.heightPx : effect_.widthPx;
            if (kept) size = std::max(size, static_cast<int>(px + 0.999));
        }
    } else if (name == "border-width") {
        double px = 0;
        kept = StyleLength(value, bounds_.maxBorder, &px);
        if (kept) effect_.verticalPx += 2 * static_cast<int>(px + 0.999);
    } else if (name == "border-style") {
        kept = KeywordValue(value, {"none", "hidden", "dotted", "dashed", "solid", "double",
                                    "groove", "ridge", "inset", "outset"});
    } else if (name == "border") {
        Border(value);
        return;
    } else if (name == "border-collapse") {
        kept = KeywordValue(value, {"collapse", "separate"});
    } else if (name == "list-style-type") {
        kept = KeywordValue(value, {"disc", "circle", "square", "decimal", "lower-alpha",
                                    "upper-alpha", "lower-roman", "upper-roman", "none"});
    }
    // Emitted under the name as ReduceStyle lowercased it; Emit drops it if 16 are kept already.
    if (kept) Emit(name, *kept);
}

StyleEffect StyleWriter::Finish() {
    const double font = effect_.fontPx.value_or(parentFontPx_);
    // With a 20px font and line-height 200%, this gives 20 × 1.5 × 2 = 60px, taken if it exceeds
    // any pixel line height.
    effect_.lineHeightPx = std::max(effect_.lineHeightPx, font * 1.5 * lineHeightPercent_ / 100);
    return std::move(effect_);
}

}  // namespace

std::optional<std::string> ColorValue(std::string_view value, bool inStyle) {
    value = TrimBlanks(value);
    if (value.empty()) return std::nullopt;
    // A hex color needs exactly 3 or 6 hex digits and is kept as written, so "#ABC" keeps its
    // case.
    if (value.front() == '#') {
        const std::string_view hex = value.substr(1);
        if ((hex.size() != 3 && hex.size() != 6) || !std::all_of(hex.begin(), hex.end(), IsHex))
            return std::nullopt;
        return std::string(value);
    }
    // Any word of up to 20 ASCII letters passes as written, whether or not it names a color.
    if (value.size() <= 20 && std::all_of(value.begin(), value.end(), IsLetter))
        return std::string(value);
    // rgb() is taken only inside a style, where it is rebuilt: "RGB( 300 ,0,7 )" becomes "rgb(255,
    // 0, 7)".
    if (!inStyle || value.size() < 5 || !EqualsIgnoringAsciiCase(value.substr(0, 4), "rgb(") ||
        value.back() != ')')
        return std::nullopt;
    std::string_view inside = value.substr(4, value.size() - 5);
    std::string out = "rgb(";
    for (int i = 0; i < 3; ++i) {
        const size_t comma = inside.find(',');
        // The first two channels must end at a comma and the third must not, so exactly three
        // channels are accepted.
        if ((i < 2) != (comma != std::string_view::npos)) return std::nullopt;
        const std::string_view part = TrimBlanks(inside.substr(0, comma));
        const std::optional<int> channel = IntegerAttribute(part, 0, 255);
        if (!channel) return std::nullopt;
        out += std::to_string(*channel) + (i < 2 ? ", " : ")");
        inside = i < 2 ? inside.substr(comma + 1) : std::string_view();
    }
    return out;
}

std::optional<std::string> LengthAttribute(std::string_view value, int maxPx, bool percentAllowed,
                                           int* px) {
    const std::optional<Number> n = ReadNumber(TrimBlanks(value));
    if (!n || n->negative) return std::nullopt;
    // Fractions are truncated, not rounded: "120.7px" gives 120.
    const int whole = static_cast<int>(n->value);
    if (n->unit == "%") {
        if (!percentAllowed) return std::nullopt;
        if (px) *px = 0;
        // A percentage is capped at 100% and reports 0 through px.
        return std::to_string(std::min(whole, 100)) + "%";
    }
    if (!n->unit.empty() && !EqualsIgnoringAsciiCase(n->unit, "px")) return std::nullopt;
    const int pixels = std::min(whole, maxPx);
    if (px) *px = pixels;
    // Written as a bare number: "3000px" with maxPx 2000 gives "2000".
    return std::to_string(pixels);
}

std::optional<int> IntegerAttribute(std::string_view value, int low, int high) {
    value = TrimBlanks(value);
    // Digits only, with no sign, point or unit, so "-1" and "12px" are rejected.
    if (value.empty() || !std::all_of(value.begin(), value.end(), IsDigit)) return std::nullopt;
    int64_t n = 0;
    // Capping at each digit keeps n at most high × 10 + 9, so no number of digits can overflow;
    // "99999" with high 255 gives 255.
    for (char c : value) n = std::min<int64_t>(n * 10 + (c - '0'), high);
    // Raises a small value to low: "0" with low 1 gives 1.
    return static_cast<int>(std::clamp<int64_t>(n, low, high));
}

std::optional<std::string> FontFamilies(std::string_view value, bool quote) {
    std::string out;
    int names = 0;
    // At most four names are kept, and reading stops once four are in, so whatever follows is not
    // checked.
    while (!value.empty() && names < 4) {
        const size_t comma = value.find(',');
        std::string_view name = TrimBlanks(value.substr(0, comma));
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        // One pair of matching quotes around a name is removed; a comma inside quotes still splits
        // the name.
        if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') &&
            name.back() == name.front())
            name = TrimBlanks(name.substr(1, name.size() - 2));
        if (name.empty()) continue;
        // One forbidden or control character anywhere in a name rejects the whole value, not just
        // that name.
        for (char c : name) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7F ||
                std::string_view("\"'\\;{}()<>&:").find(c) != std::string_view::npos)
                return std::nullopt;
        }
        // An overlong name is only skipped, and only after its characters passed the check.
        if (name.size() > 50) continue;
        if (!out.empty()) out += ", ";
        if (quote) out += '"';
        out += name;
        if (quote) out += '"';
        ++names;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::optional<int> FontSizeAttribute(std::string_view value) {
    value = TrimBlanks(value);
    int sign = 0;
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        sign = value.front() == '+' ? 1 : -1;
        value.remove_prefix(1);
    }
    const std::optional<int> n = IntegerAttribute(value, 0, 99);
    if (!n) return std::nullopt;
    // A signed size is relative to 3, and every result is clamped to 1–7: "+2" gives 5, "-9" gives
    // 1, "12" gives 7 and "0" gives 1.
    return std::clamp(sign == 0 ? *n : 3 + sign * *n, 1, 7);
}

std::optional<std::string> KeywordValue(std::string_view value,
                                        std::initializer_list<std::string_view> allowed) {
    value = TrimBlanks(value);
    for (std::string_view word : allowed)
        if (EqualsIgnoringAsciiCase(value, word)) return std::string(word);
    return std::nullopt;
}

std::optional<std::string> ClassNames(std::string_view value) {
    std::string out;
    int names = 0;
    for (std::string_view name : SplitBlanks(value)) {
        // Up to four names of at most 32 letters, digits, '-' or '_'; any other name is skipped
        // without dropping the rest.
        if (names == 4) break;
        if (name.size() > 32 || !std::all_of(name.begin(), name.end(), [](char c) {
                return IsLetter(c) || IsDigit(c) || c == '-' || c == '_';
            }))
            continue;
        if (!out.empty()) out += ' ';
        out += name;
        ++names;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

StyleEffect ReduceStyle(std::string_view style, double parentFontPx, const ValueBounds& bounds) {
    StyleWriter writer(parentFontPx, bounds);
    while (!style.empty()) {
        // A semicolon ends a declaration wherever it stands, even inside quotes; a piece without a
        // colon is skipped.
        const size_t semicolon = style.find(';');
        const std::string_view declaration = style.substr(0, semicolon);
        style =
            semicolon == std::string_view::npos ? std::string_view() : style.substr(semicolon + 1);
        const size_t colon = declaration.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string name = AsciiLower(TrimBlanks(declaration.substr(0, colon)));
        // One blank between the words of a value, none around it.
        std::string value;
        for (std::string_view word : SplitBlanks(declaration.substr(colon + 1))) {
            if (!value.empty()) value += ' ';
            value += word;
        }
        // Declarations reach the writer in page order, so once 16 are kept, the later ones are
        // lost.
        writer.Declaration(name, value);
    }
    return writer.Finish();
}

}  // namespace quorlith::page
