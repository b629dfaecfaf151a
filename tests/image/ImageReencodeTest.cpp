/*
 * Checks ReencodeImage, which takes image bytes and a format code from 1 to 5 and gives the
 * picture again as BMP, JPEG, GIF, TIFF or PNG, optionally writing it to a file. The tests cover
 * every source kind to every code with size and colours kept, and refusals that return false and
 * touch neither the out-parameter nor the disk. They also cover the rules for the output path,
 * size bounds against decompression bombs, first-frame-only decoding, a truncated JPEG, and the
 * image library kept off the file system. Tests that write files derive from InTempDir, which
 * gives each test its own empty working directory.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "codepage/CodePage.h"
#include "image/ImageDecode.h"
#include "image/ImageReencode.h"
#include "support/ImageFixtures.h"
#include "web/WebAccess.h"

namespace quorlith {
namespace {

namespace fs = std::filesystem;
namespace ti = testing_images;
using namespace std::string_literals;

// Size of every generated test picture; KeepsSizeAndColours samples the two halves at columns 4
// and 32 on row 11.
constexpr int kWidth = 37;
constexpr int kHeight = 23;

bool BeginsWith(const Bytes& bytes, const std::string& prefix) {
    return bytes.view().substr(0, prefix.size()) == prefix;
}

std::string ReadFile(const fs::path& path) {
    // Reads the whole file as bytes; a file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names in a directory as the program names files: code page 936 (on Windows the system
// keeps them in UTF-16).
std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
#ifdef _WIN32
        // On Windows a std::wstring holds 2-byte UTF-16 units, so its bytes are taken as
        // wide.size() * 2 bytes and converted to code page 936, making names comparable with the
        // paths the tests pass in.
        const std::wstring wide = entry.path().filename().wstring();
        const std::string_view units(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
        names.push_back(EncodeFromUtf16(Bytes(units), 936).str());
#else
        // Elsewhere the name's bytes are taken as stored, so a code-page-936 path compares byte
        // for byte.
        names.push_back(entry.path().filename().string());
#endif
    }
    return names;
}

// A fresh empty directory per test, made the working directory so that relative output paths
// (the ones with leading spaces) land in it.
class InTempDir : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        // Parameterised suites have a '/' in their name (such as "Cases/Refused"), which would
        // make a subdirectory, so it becomes '_'; the process id keeps concurrent runs apart.
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        dir_ = fs::temp_directory_path() /
               ("quorlith-image-" + std::to_string(::getpid()) + "-" + name);
        // Clears whatever an earlier run with the same name left behind, so the directory starts
        // empty and Entries sees only this test's files.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        previous_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        // The old working directory is restored before removal, so later tests do not run inside a
        // directory that no longer exists.
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }
    Text PathIn(const std::string& name) const { return Text((dir_ / name).string().c_str()); }

    fs::path dir_;
    fs::path previous_;
};

// --- each source format to each format code ------------------------------------------------

struct Target {
    const char* format;
    std::vector<std::string> signatures;  // any one of them
};

Target TargetOf(int32_t code) {
    // Code 5, and any value not listed, maps to PNG; the instantiation uses only 1 to 5.
    switch (code) {
        case 1:
            return {"BMP", {"BM"}};
        case 2:
            return {"JPEG", {"\xFF\xD8\xFF"}};
        case 3:
            return {"GIF", {"GIF87a", "GIF89a"}};
        case 4:
            // The s suffix keeps the embedded NUL bytes; without it the strings would stop before
            // the NUL and the signatures would be too short.
            return {"TIFF", {"II*\0"s, "MM\0*"s}};
        default:
            return {"PNG", {"\x89PNG\r\n\x1A\n"}};
    }
}

class EveryFormatToEveryCode : public testing::TestWithParam<std::tuple<const char*, int32_t>> {};

TEST_P(EveryFormatToEveryCode, KeepsSizeAndColours) {
    const auto [source, code] = GetParam();
    const Target target = TargetOf(code);
    Bytes out;
    // An empty Text as the path: no file is written, only out is filled.
    ASSERT_TRUE(ReencodeImage(ti::MakeImage(source, kWidth, kHeight), code, Text(), &out));

    bool signed_ = false;
    for (const std::string& signature : target.signatures) signed_ |= BeginsWith(out, signature);
    EXPECT_TRUE(signed_) << "output does not begin with the " << target.format << " signature";

    const ti::Decoded back = ti::DecodeAs(out, target.format);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.columns, static_cast<size_t>(kWidth));
    EXPECT_EQ(back.rows, static_cast<size_t>(kHeight));
    // Left half red, right half blue; JPEG on either side blurs, so only roughly.
    const ti::Rgb left = ti::PixelAt(back.first, 4, kHeight / 2);
    const ti::Rgb right = ti::PixelAt(back.first, kWidth - 5, kHeight / 2);
    EXPECT_GT(left.red, 190);
    EXPECT_LT(left.blue, 70);
    EXPECT_GT(right.blue, 190);
    EXPECT_LT(right.red, 70);
}

// 15 source kinds times codes 1 to 5 gives 75 cases, named like "CmykJpegToTIFF".
INSTANTIATE_TEST_SUITE_P(
    Cases, EveryFormatToEveryCode,
    testing::Combine(testing::Values("PNG", "JPEG", "GIF", "BMP", "TIFF", "ICO", "CmykJpeg",
                                     "ProgressiveJpeg", "CmykTiff", "LzwTiff", "AlphaPng",
                                     "PalettePng", "Png16", "InterlacedPng", "PaletteBmp"),
                     testing::Range(1, 6)),
    [](const auto& test) {
        return std::string(std::get<0>(test.param)) + "To" +
               TargetOf(std::get<1>(test.param)).format;
    });

// --- refusals: false, no file, the out-parameter untouched ---------------------------------

struct RefusedCase {
    const char* name;
    // A plain function pointer; the captureless lambdas in the cases convert to it.
    Bytes (*image)();
    int32_t code;
};

Bytes Png() {
    return ti::MakeImage("PNG", kWidth, kHeight);
}

class Refused : public InTempDir, public testing::WithParamInterface<RefusedCase> {};

TEST_P(Refused, FalseNoFileOutUntouched) {
    const RefusedCase& c = GetParam();
    Bytes out("kept"s);
    // A real path is passed, so a refused call that still wrote a file would show up in Entries.
    EXPECT_FALSE(ReencodeImage(c.image(), c.code, PathIn("out.img"), &out));
    EXPECT_EQ(out, Bytes("kept"s));
    // An empty directory shows that no file was created, not even a partial one.
    EXPECT_TRUE(Entries(dir_).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    testing::Values(
        RefusedCase{"CodeZero", Png, 0}, RefusedCase{"CodeSix", Png, 6},
        RefusedCase{"CodeMinusOne", Png, -1}, RefusedCase{"EmptyBytes", [] { return Bytes(); }, 3},
        RefusedCase{"HtmlPage",
                    [] { return Bytes("<html><head><title>404</title></head></html>"s); }, 3},
        RefusedCase{"TimeoutText", [] { return TextToBytes(kTimeoutText); }, 3},
        RefusedCase{"TruncatedPng", [] { return BytesLeft(Png(), 40); }, 3},
        RefusedCase{"PngSignatureThenGarbage",
                    [] { return Bytes("\x89PNG\r\n\x1A\n"s + std::string(200, 'z')); }, 3},
        // The library's own readers would take these, some reading files or starting programs.
        RefusedCase{"Svg",
                    [] {
                        return Bytes(
                            "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" "
                            "width=\"20\" height=\"10\"><rect width=\"20\" height=\"10\" "
                            "fill=\"red\"/></svg>"s);
                    },
                    3},
        RefusedCase{"SvgImageFromLocalFile",
                    [] {
                        return Bytes(
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                            "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"8\" "
                            "height=\"8\"><image xlink:href=\"/etc/hostname\" width=\"8\" "
                            "height=\"8\"/></svg>"s);
                    },
                    3},
        RefusedCase{"MslScript",
                    [] {
                        return Bytes(
                            "<?xml version=\"1.0\"?><image><read filename=\"/etc/hostname\"/>"
                            "<write filename=\"copy.png\"/></image>"s);
                    },
                    3},
        RefusedCase{"MvgNamingLocalFile",
                    [] {
                        return Bytes(
                            "push graphic-context\nviewbox 0 0 8 8\n"
                            "image over 0,0 8,8 '/etc/hostname'\npop graphic-context\n"s);
                    },
                    3},
        RefusedCase{"TextNamingLocalFile", [] { return Bytes("@/etc/hostname\n"s); }, 3},
        RefusedCase{"PostScript",
                    [] { return Bytes("%!PS-Adobe-3.0\n(/etc/hostname) (r) file\nshowpage\n"s); },
                    3},
        RefusedCase{"NetpbmIsNotAccepted", [] { return Bytes("P6\n1 1\n255\n\xFF\0\0"s); }, 3},
        RefusedCase{"GifSignatureOverSvg",
                    [] { return Bytes("GIF89a<svg xmlns=\"http://www.w3.org/2000/svg\"/>"s); }, 3}),
    [](const auto& test) { return test.param.name; });

// --- the output file -----------------------------------------------------------------------

struct PathCase {
    const char* name;
    Text path;
    const char* written;  // the file's name in the directory, or null for no file
};

class OutputPath : public InTempDir, public testing::WithParamInterface<PathCase> {};

TEST_P(OutputPath, WrittenExactlyWhenTrimmedPathNotEmpty) {
    const PathCase& c = GetParam();
    Bytes out;
    // Code 3 gives GIF, which the next line checks before the file is looked at.
    ASSERT_TRUE(ReencodeImage(Png(), 3, c.path, &out));
    ASSERT_TRUE(BeginsWith(out, "GIF8"));
    // A path that is empty once ASCII and full-width spaces are trimmed writes no file, yet the
    // call still succeeds.
    if (c.written == nullptr) {
        EXPECT_TRUE(Entries(dir_).empty());
    } else {
        std::string written = c.written;
#ifdef _WIN32
        // Windows drops the spaces at the end of a file's name.
        written.erase(written.find_last_not_of(' ') + 1);
#endif
        EXPECT_EQ(Entries(dir_), std::vector<std::string>{written});
        // Asserted first because dereferencing the iterator of an empty directory would be
        // undefined.
        ASSERT_FALSE(fs::is_empty(dir_));
        EXPECT_EQ(ReadFile(fs::directory_iterator(dir_)->path()), out.str());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputPath,
    testing::Values(
        PathCase{.name = "Empty", .path = "", .written = nullptr},
        PathCase{.name = "AllSpaces", .path = "   ", .written = nullptr},
        PathCase{.name = "FullWidthSpace",
                 .path = "\xA1\xA1",
                 .written = nullptr},  // the full-width space
        PathCase{.name = "MixedSpaces", .path = " \xA1\xA1 ", .written = nullptr},
        PathCase{.name = "PlainName", .path = "captcha.gif", .written = "captcha.gif"},
        PathCase{.name = "LeadingSpacesKept", .path = "  lead.gif", .written = "  lead.gif"},
        PathCase{.name = "TrailingSpacesKept", .path = "tail.gif ", .written = "tail.gif "},
        // a full-width space, then a name: trimmed not empty, written as given
        PathCase{.name = "LeadingFullWidthSpaceKept",
                 .path = "\xA1\xA1pic.gif",
                 .written = "\xA1\xA1pic.gif"}),
    [](const auto& test) { return test.param.name; });

class OutputFile : public InTempDir {};

TEST_F(OutputFile, ExistingFileOverwrittenWithExactlyTheEncoding) {
    { std::ofstream(dir_ / "old.gif", std::ios::binary) << std::string(100000, 'x'); }
    Bytes out;
    ASSERT_TRUE(ReencodeImage(Png(), 3, PathIn("old.gif"), &out));
    EXPECT_EQ(ReadFile(dir_ / "old.gif"), out.str());
}

TEST_F(OutputFile, WrittenEvenWithoutOutParameter) {
    // No out-parameter is passed; code 5 still writes PNG to the file.
    EXPECT_TRUE(ReencodeImage(Png(), 5, PathIn("only.png")));
    EXPECT_TRUE(BeginsWith(Bytes(ReadFile(dir_ / "only.png")), "\x89PNG\r\n\x1A\n"));
}

TEST_F(OutputFile, UnwritablePathFailsAndLeavesOutUntouched) {
    fs::create_directory(dir_ / "a-directory");
    // One path lies under directories that do not exist and one names a directory: both must fail
    // and leave out as it was.
    for (const Text& path : {PathIn("no/such/dir/x.gif"), PathIn("a-directory")}) {
        SCOPED_TRACE(path.str());
        Bytes out("kept"s);
        EXPECT_FALSE(ReencodeImage(Png(), 3, path, &out));
        EXPECT_EQ(out, Bytes("kept"s));
    }
}

// --- untrusted pictures --------------------------------------------------------------------

struct BombCase {
    const char* name;
    Bytes (*image)();
};

class DecompressionBomb : public testing::TestWithParam<BombCase> {};

// Without the bounds these would ask for gigabytes of pixels; refused, they fail at once.
TEST_P(DecompressionBomb, FailsFast) {
    const Bytes bomb = GetParam().image();
    // The input itself stays under 2000 bytes, so any slowness would come from the size it claims,
    // not from its length.
    ASSERT_LT(bomb.size(), 2000);
    Bytes out("kept"s);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ReencodeImage(bomb, 3, Text(), &out));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(out, Bytes("kept"s));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecompressionBomb,
    testing::Values(
        BombCase{"Gif60000Square", [] { return ti::MakeGifBomb(60000, 60000); }},
        BombCase{"Png60000Square", [] { return ti::MakePngBomb(60000, 60000); }},
        BombCase{"PngOverPixelBoundWithinSides", [] { return ti::MakePngBomb(1024, 385); }},
        BombCase{"PngBombInsideSmallIcon",
                 [] { return ti::MakeIcoAroundPng(ti::MakePngBomb(60000, 60000), 16, 16); }}),
    [](const auto& test) { return test.param.name; });

// The bounds the README gives: none over 1024 pixels a side or 768 x 512 in all (at 1024 wide,
// 384 rows).
constexpr uint32_t kSide = 1024;
// 768 * 512 / 1024 = 384 rows: a 1024-wide picture may have 384 rows (393216 pixels) but not 385
// (394240).
constexpr uint32_t kRowsAtFullWidth = 768 * 512 / kSide;

TEST(PictureBounds, SideLimitIsInclusive) {
    // Whole pictures, every row present: only the size decides.
    const uint32_t side = kSide;
    // Arguments are width, height and rows present: 2 x 1024 and 1024 x 2 sit at the side limit
    // and far under the area limit, and one pixel more on the long side is refused.
    EXPECT_TRUE(ReencodeImage(ti::MakeGreyPng(2, side, side), 5));
    EXPECT_TRUE(ReencodeImage(ti::MakeGreyPng(side, 2, 2), 5));
    EXPECT_FALSE(ReencodeImage(ti::MakeGreyPng(2, side + 1, side + 1), 5));
    EXPECT_FALSE(ReencodeImage(ti::MakeGreyPng(side + 1, 2, 2), 5));
}

TEST(PictureBounds, WholePictureOverTheAreaLimitIsRefused) {
    const uint32_t width = kSide;
    // 1024 x 385 is within the side limit but 1024 pixels over the area limit.
    const uint32_t height = kRowsAtFullWidth + 1;
    Bytes out("kept"s);
    EXPECT_FALSE(ReencodeImage(ti::MakeGreyPng(width, height, height), 5, Text(), &out));
    EXPECT_EQ(out, Bytes("kept"s));
}

TEST(PictureBounds, SizeRule) {
    EXPECT_TRUE(ImageSizeAllowed(1, 1));
    // 768 x 512 is exactly the area limit and 768 x 513 one row over; a zero side is refused.
    EXPECT_TRUE(ImageSizeAllowed(kSide, kRowsAtFullWidth));
    EXPECT_FALSE(ImageSizeAllowed(kSide, kRowsAtFullWidth + 1));
    EXPECT_TRUE(ImageSizeAllowed(768, 512));
    EXPECT_FALSE(ImageSizeAllowed(768, 513));
    EXPECT_FALSE(ImageSizeAllowed(kSide + 1, 1));
    EXPECT_FALSE(ImageSizeAllowed(0, 10));
    EXPECT_FALSE(ImageSizeAllowed(10, 0));
}

TEST(Frames, OnlyTheFirstFrameIsKept) {
    // Three frames, red, green and blue; only the red first frame may survive.
    const Bytes animated = ti::MakeAnimatedGif({0xFF0000, 0x00FF00, 0x0000FF}, 20, 10);
    ASSERT_EQ(ti::DecodeAs(animated, "GIF").frames, 3u);
    Bytes out;
    ASSERT_TRUE(ReencodeImage(animated, 3, Text(), &out));
    const ti::Decoded back = ti::DecodeAs(out, "GIF");
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.frames, 1u);
    // GIF keeps palette colours exactly, so exact values are checked at the centre pixel (10, 5).
    const ti::Rgb pixel = ti::PixelAt(back.first, 10, 5);
    EXPECT_EQ(pixel.red, 255);
    EXPECT_EQ(pixel.green, 0);
}

// A decoder that went on past the first frame would meet a 60000 x 60000 frame and fail.
TEST(Frames, LaterFramesAreNeverDecoded) {
    const Bytes gif = ti::MakeGifWithBombSecondFrame(20, 10);
    Bytes out;
    ASSERT_TRUE(ReencodeImage(gif, 5, Text(), &out));
    const ti::Decoded back = ti::DecodeAs(out, "PNG");
    EXPECT_EQ(back.columns, 20u);
    EXPECT_EQ(back.rows, 10u);
}

// A JPEG cut short (a slow server, a dropped connection) decodes with its missing rows grey and
// only a warning from the decoder; the picture still goes out.
TEST(DamagedPicture, TruncatedJpegStillDecodes) {
    const Bytes jpeg = ti::MakeImage("JPEG", 200, 100);
    Bytes out;
    // Keeps the first 60% of the JPEG's bytes; the PNG output must still be 200 columns wide.
    ASSERT_TRUE(ReencodeImage(BytesLeft(jpeg, jpeg.size() * 6 / 10), 5, Text(), &out));
    EXPECT_EQ(ti::DecodeAs(out, "PNG").columns, 200u);
}

// The library, left to guess, would take this icon for a DICOM file and hand it to that reader.
TEST(ForcedDecoder, SignatureDecidesNotTheLibrarysGuess) {
    const Bytes icon = ti::MakeIcoAroundPng(Png(), kWidth, kHeight, true);
    Bytes out;
    ASSERT_TRUE(ReencodeImage(icon, 5, Text(), &out));
    EXPECT_EQ(ti::DecodeAs(out, "PNG").columns, static_cast<size_t>(kWidth));
}

// Behind the signature check, the library itself is kept off the file system: nothing we ask of
// it needs a file, so a reader talked into opening one is refused.
TEST_F(OutputFile, LibraryOpensNoFileEvenWhenAskedDirectly) {
    { std::ofstream(dir_ / "on-disk.png", std::ios::binary) << Png().str(); }
    // Reading by file name must throw even for a valid PNG written just before into OutputFile's
    // per-test directory.
    Magick::Image image;
    EXPECT_THROW(image.read((dir_ / "on-disk.png").string()), Magick::Exception);
}

}  // namespace
}  // namespace quorlith
