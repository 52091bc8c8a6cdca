// A COM port's line lent to a program and given back, as a transfer does: the
// program reads part of what waits; the rest, and what the far end sends
// afterwards, reaches the serial driver's receive ring once and in order.
#include <filesystem>
#include <string>

#include "driver_fixture.h"
#include "pc/exec/port_program.h"
#include "support/harness.h"

namespace {

using Tap = serial_test::DriverOn<serial_test::RealTimeHost>;

std::string Words(const std::vector<int> &words) {
    std::string s;
    for (int w : words) s.push_back(static_cast<char>(w & 0xFF));
    return s;
}

TEST_F(Tap, WhatTheProgramLeavesReachesTheDriverOnceAndInOrder) {
    pc::WireLink &far = wire();
    install();
    testing_support::TempDir dir;

    // Received before the loan: in the ring or still in the UART.
    far.feed_all(std::string("AB"));
    run_chars(3);
    std::string first = Words(drain());
    pc::line_lend(0);
    release_vects();
    first += Words(drain());
    EXPECT_EQ(first, "AB") << "what the driver and the UART held goes to the program";

    // During the loan the driver sees nothing; a program reads five bytes.
    far.feed_all(std::string("345\x1b[?20"));
    const char *const dd[] = {"dd", "bs=1", "count=5", "of=got", "status=none", nullptr};
    ASSERT_EQ(pc::exec_start(dd, dir.path().c_str(), reinterpret_cast<const uint8_t *>(first.data()), first.size()),
              0);
    int64_t limit = pc::now_ns() + 5'000'000'000;
    while (pc::exec_run(100)) ASSERT_LT(pc::now_ns(), limit) << "dd did not end";
    EXPECT_EQ(pc::exec_status(), 0);
    EXPECT_EQ(testing_support::ReadFile(dir / "got"), "AB345");
    EXPECT_TRUE(drain().empty());
    pc::exec_hand_back_unread();

    // The escape sequence goes on after the hand-back.
    far.feed_all(std::string("04h tail"));
    setvects();
    pc::line_return();
    std::string shown;
    limit = pc::now_ns() + 2'000'000'000;
    while (shown.size() < 13 && pc::now_ns() < limit) {
        run_chars(4);
        shown += Words(drain());
    }
    run_chars(20);
    shown += Words(drain());
    EXPECT_EQ(shown, "\x1b[?2004h tail");
}

TEST_F(Tap, WhatAProgramStoppedLeftIsDroppedAndTheLineStillWorks) {
    pc::WireLink &far = wire();
    install();
    testing_support::TempDir dir;
    pc::line_lend(0);
    release_vects();
    far.feed_all(std::string("session bytes"));
    const char *const sleeper[] = {"sleep", "10", nullptr};
    ASSERT_EQ(pc::exec_start(sleeper, dir.path().c_str(), nullptr, 0), 0);
    EXPECT_TRUE(pc::exec_run(50));
    pc::exec_stop();
    EXPECT_NE(pc::exec_status(), 0);
    // What the caller reads while it holds the line, it may give back.
    uint8_t got[64];
    size_t n = pc::line_read(got, sizeof got);
    EXPECT_EQ(n, 0u) << "the stopped program's bytes are gone";
    far.feed_all(std::string("after"));
    run_chars(8);
    n = pc::line_read(got, sizeof got);
    ASSERT_EQ(std::string(reinterpret_cast<char *>(got), n), "after");
    pc::line_give_back(got + 2, n - 2);
    setvects();
    pc::line_return();
    run_chars(8);
    EXPECT_EQ(Words(drain()), "ter");
}

// A screen that lets whole lines go on and ends the program at a line BAD.
long WholeLines(void *, const uint8_t *waiting, std::size_t count) {
    std::string s(reinterpret_cast<const char *>(waiting), count);
    if (s.find("BAD\n") != std::string::npos) return -1;
    std::size_t end = s.rfind('\n');
    return end == std::string::npos ? 0 : static_cast<long>(end + 1);
}

TEST_F(Tap, AScreenHoldsWhatItHasNotPassedAndARefusalEndsTheProgramFirst) {
    pc::WireLink &far = wire();
    install();
    testing_support::TempDir dir;
    pc::line_lend(0);
    release_vects();
    std::string first = "ab\ncd";
    pc::exec_screen(WholeLines, nullptr);
    const char *const cat[] = {"sh", "-c", "cat >got", nullptr};
    ASSERT_EQ(pc::exec_start(cat, dir.path().c_str(), reinterpret_cast<const uint8_t *>(first.data()), first.size()),
              0);
    auto got = [&] { return testing_support::ReadFile(dir / "got"); };
    int64_t limit = pc::now_ns() + 5'000'000'000;
    while (got() != "ab\n") {
        ASSERT_TRUE(pc::exec_run(20));
        ASSERT_LT(pc::now_ns(), limit) << "the whole line did not reach the program: " << got();
    }
    far.feed_all(std::string("e\nf"));
    while (got() != "ab\ncde\n") {
        ASSERT_TRUE(pc::exec_run(20));
        ASSERT_LT(pc::now_ns(), limit) << "the line completed did not go on: " << got();
    }
    EXPECT_FALSE(pc::exec_refused());
    far.feed_all(std::string("BAD\nmore\n"));
    while (pc::exec_run(20)) ASSERT_LT(pc::now_ns(), limit) << "the refusal did not end the program";
    EXPECT_TRUE(pc::exec_refused());
    EXPECT_NE(pc::exec_status(), 0);
    EXPECT_EQ(got(), "ab\ncde\n") << "nothing of the refused part reached the program";
    setvects();
    pc::line_return();

    // The screen was for that program alone.
    pc::line_lend(0);
    release_vects();
    const char *const dd[] = {"dd", "bs=1", "count=3", "of=next", "status=none", nullptr};
    far.feed_all(std::string("xyz"));
    ASSERT_EQ(pc::exec_start(dd, dir.path().c_str(), nullptr, 0), 0);
    while (pc::exec_run(100)) ASSERT_LT(pc::now_ns(), limit) << "dd did not end";
    EXPECT_FALSE(pc::exec_refused());
    EXPECT_EQ(testing_support::ReadFile(dir / "next"), "xyz");
    setvects();
    pc::line_return();
}

}  // namespace
