#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "text/FileWrite.h"

namespace quorlith {
namespace {

using namespace std::string_view_literals;

// A fresh directory of its own for each test, removed with what is in it afterwards.
class WriteBytesToFileTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quorlith-text-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    Text PathOf(const char* name) { return Text((dir_ / name).string()); }

    static std::string ReadFile(const Text& path) {
        std::ifstream in(path.str(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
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

TEST_F(WriteBytesToFileTest, Failures) {
    EXPECT_FALSE(WriteBytesToFile(Text(), Bytes("a"sv)));
    EXPECT_FALSE(WriteBytesToFile(PathOf("missing/dir/out.bin"), Bytes("a"sv)));
    EXPECT_FALSE(WriteBytesToFile(Text(dir_.string()), Bytes("a"sv)));  // a directory
    // /dev/full opens but every write fails with ENOSPC.
    EXPECT_FALSE(WriteBytesToFile("/dev/full", Bytes("a"sv)));
}

}  // namespace
}  // namespace quorlith
