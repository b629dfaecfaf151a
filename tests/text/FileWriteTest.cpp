#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "text/FileWrite.h"

namespace quorlith {
namespace {

using namespace std::string_view_literals;

// A fresh directory of its own for each test, removed with what is in it afterwards.
class WriteBytesToFileTest : public testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
            const std::filesystem::path candidate = std::filesystem::temp_directory_path() /
                                                    ("quorlith-text-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate)) dir_ = candidate;
        }
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    // The name's bytes as they stand (a path's own conversions would read them as UTF-8 on
    // Windows).
    Text PathOf(const char* name) { return Text(dir_.string() + "/" + name); }

    static std::string ReadFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::string ReadFile(const Text& path) {
        return ReadFile(std::filesystem::path(path.str()));
    }

    std::filesystem::path dir_;
};

TEST_F(WriteBytesToFileTest, WritesZeroBytesToo) {
    const Text path = PathOf("out.bin");
    ASSERT_TRUE(WriteBytesToFile(path, Bytes("GIF\0\x01\xFF"sv)));
    EXPECT_EQ(ReadFile(path), "GIF\0\x01\xFF"sv);
}

TEST_F(WriteBytesToFileTest, TruncatesLongerFile) {
    const Text path = PathOf("out.bin");
    ASSERT_TRUE(WriteBytesToFile(path, Bytes(std::string(1000, 'x'))));
    ASSERT_TRUE(WriteBytesToFile(path, Bytes("ab"sv)));
    EXPECT_EQ(ReadFile(path), "ab");
}

TEST_F(WriteBytesToFileTest, EmptyBytesMakeEmptyFile) {
    const Text path = PathOf("empty.bin");
    ASSERT_TRUE(WriteBytesToFile(path, Bytes("old"sv)));
    ASSERT_TRUE(WriteBytesToFile(path, Bytes()));
    std::ifstream in(path.str(), std::ios::binary);
    ASSERT_TRUE(in.good());
    EXPECT_EQ(ReadFile(path), "");
}

#ifdef _WIN32
// The name's code page 936 bytes are its characters: 成绩.bin in UTF-16 on the disk.
TEST_F(WriteBytesToFileTest, ChineseNameIsItsCharacters) {
    ASSERT_TRUE(WriteBytesToFile(PathOf("\xB3\xC9\xBC\xA8.bin"), Bytes("ok"sv)));
    EXPECT_EQ(ReadFile(dir_ / L"\u6210\u7EE9.bin"), "ok");
    // A lead byte with nothing after it is no code page 936 text: no file is made of it.
    EXPECT_FALSE(WriteBytesToFile(PathOf("bad\xB3.bin"), Bytes("x"sv)));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}
#endif

TEST_F(WriteBytesToFileTest, Failures) {
    EXPECT_FALSE(WriteBytesToFile(Text(), Bytes("a"sv)));
    EXPECT_FALSE(WriteBytesToFile(PathOf("missing/dir/out.bin"), Bytes("a"sv)));
    EXPECT_FALSE(WriteBytesToFile(Text(dir_.string()), Bytes("a"sv)));  // a directory
#ifndef _WIN32
    // /dev/full opens but every write fails with ENOSPC.
    EXPECT_FALSE(WriteBytesToFile("/dev/full", Bytes("a"sv)));
#endif
}

}  // namespace
}  // namespace quorlith
