// ReencodeImage under an ImageWorkBound: work whose deadline has passed or that has been
// abandoned fails and delivers nothing, and work abandoned part-way stops instead of running to
// its end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <ostream>
#include <thread>

#include "image/ImageLibrary.h"
#include "image/ImageReencode.h"
#include "support/ImageFixtures.h"

namespace quorlith {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct BoundCase {
    const char* name;
    std::chrono::milliseconds deadlineFromNow;
    bool abandoned;
    bool delivered;
    friend void PrintTo(const BoundCase& row, std::ostream* os) { *os << row.name; }
};

class WorkBound : public testing::TestWithParam<BoundCase> {};

TEST_P(WorkBound, DeliversOnlyWhileNotSpent) {
    const BoundCase& c = GetParam();
    const Bytes png = testing_images::MakeImage("PNG", 120, 40);
    const std::atomic<bool> abandoned{c.abandoned};
    const Bytes before(std::string("untouched"));
    Bytes gif = before;
    bool delivered = false;
    {
        const ImageWorkBound bound(Clock::now() + c.deadlineFromNow, &abandoned);
        delivered = ReencodeImage(png, 3, Text(), &gif);
    }
    EXPECT_EQ(delivered, c.delivered);
    if (c.delivered) {
        EXPECT_TRUE(gif.view().starts_with("GIF89a"));
    } else {
        EXPECT_EQ(gif, before);
    }
    // The bound ends with its scope.
    EXPECT_TRUE(ReencodeImage(png, 3, Text(), &gif));
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkBound,
                         testing::Values(BoundCase{"DeadlineAhead", 60s, false, true},
                                         BoundCase{"DeadlinePassed", -1ms, false, false},
                                         BoundCase{"Abandoned", 60s, true, false},
                                         BoundCase{"AbandonedAndPassed", -1ms, true, false}),
                         [](const auto& test) { return std::string(test.param.name); });

// The largest picture of random colours, the slowest to decode and reduce, abandoned a tenth of
// the way in, during its decode: it stops there instead of going on to the colour reduction,
// which takes the most of a whole re-encoding.
TEST(WorkBound, AbandonedWorkStopsPartWay) {
    const Bytes png = testing_images::MakeRandomColours(
        "PNG", static_cast<int>(kMaxImageSide), static_cast<int>(kMaxImagePixels / kMaxImageSide));
    Bytes gif;
    auto start = Clock::now();
    ASSERT_TRUE(ReencodeImage(png, 3, Text(), &gif));
    const auto whole = Clock::now() - start;

    std::atomic<bool> abandoned{false};
    std::thread abandon([&] {
        std::this_thread::sleep_for(whole / 10);
        abandoned = true;
    });
    start = Clock::now();
    bool delivered = false;
    {
        const ImageWorkBound bound(Clock::now() + 60s, &abandoned);
        delivered = ReencodeImage(png, 3, Text(), &gif);
    }
    const auto stopped = Clock::now() - start;
    abandon.join();
    using Ms = std::chrono::milliseconds;
    std::cout << "whole re-encoding " << std::chrono::duration_cast<Ms>(whole).count()
              << " ms; abandoned at a tenth, stopped after "
              << std::chrono::duration_cast<Ms>(stopped).count() << " ms\n";
    EXPECT_FALSE(delivered);
    EXPECT_LT(stopped, whole * 6 / 10);
}

}  // namespace
}  // namespace quorlith
