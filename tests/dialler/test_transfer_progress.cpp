// The lrzsz programs' progress lines as the transfer's box reads them, in
// pieces of any size, and the rate and time left from them.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "dialler/transfer_progress.h"

namespace {

// Feeds progress text to the reader in pieces of a chosen size and checks the name, counts and
// last line it gathers, then the rate worked out from such counts. All that is carried from one
// piece to the next lives in the t_progress, which must start zeroed. The piece size must not be
// 0, or the loop would never advance.
t_progress Feed(const std::string &text, size_t piece) {
    t_progress p{};
    for (size_t i = 0; i < text.size(); i += piece)
        ProgressFeed(&p, text.data() + i, std::min(piece, text.size() - i));
    return p;
}

TEST(TransferProgress, ReadsTheLinesWhateverTheReadBoundaries) {
    const std::string rz =
        "rz waiting to receive.\rReceiving: notes.txt\r\n"
        "Bytes received:    2048/    8192   BPS:4096 ETA 00:01  \r"
        "Bytes received:    4096/    8192   BPS:4096 ETA 00:01  \r\n"
        "Transfer incomplete\n";
    for (size_t piece : {rz.size(), size_t{1}, size_t{7}}) {
        t_progress p = Feed(rz, piece);
        EXPECT_STREQ(p.name, "notes.txt") << piece;
        EXPECT_EQ(p.bytes, 4096) << piece;
        EXPECT_EQ(p.total, 8192) << piece;
        EXPECT_STREQ(p.last, "Transfer incomplete") << piece;
        EXPECT_EQ(p.refused, 0) << piece;
    }
    t_progress sz = Feed("Sending: up.bin\nBytes Sent:   100/  300\n", 5);
    EXPECT_STREQ(sz.name, "up.bin");
    EXPECT_EQ(sz.bytes, 100);
    EXPECT_EQ(sz.total, 300);
    t_progress refused = Feed("Receiving: ../x\r\nrz: ../x: Security Violation\r\n", 3);
    EXPECT_EQ(refused.refused, 1);
    // A new file starts its counts afresh; an overlong line is cut, not spilt.
    t_progress next = Feed("Bytes received: 5/ 9\rReceiving: b\r" + std::string(600, 'y') + "\n", 64);
    EXPECT_STREQ(next.name, "b");
    EXPECT_EQ(next.bytes, 0);
    EXPECT_EQ(std::string(next.last), std::string(127, 'y'));
}

TEST(TransferProgress, RateAndTimeLeftHoldForAnyClaimedTotal) {
    // The rate is bytes x 1000 / ms, and the time left is the remainder over the rate, rounded up:
    // 7192 / 1000 gives 8. LONG_MAX bytes in 1 ms would overflow, so the rate stops at LONG_MAX. A
    // rate of zero or below gives no time left.
    struct Case {
        long bytes, total;
        unsigned long ms;
        long cps, left;
    } cases[] = {
        {4096, 8192, 1000, 4096, 1},
        {1000, 8192, 1000, 1000, 8},  // rounded up
        {0, 8192, 1000, 0, 0},
        {100, 100, 0, 0, 0},
        {1, LONG_MAX, 1000, 1, LONG_MAX - 1},
        {0, LONG_MAX, 1, 0, 0},
        {LONG_MIN, LONG_MAX, 1000, LONG_MIN, 0},
        {-5, LONG_MAX, 1, -5000, 0},
        {LONG_MAX, LONG_MAX, 1, LONG_MAX, 0},
    };
    for (const Case &c : cases) {
        t_progress p{};
        p.bytes = c.bytes;
        p.total = c.total;
        // No case expects -1, so a result left unwritten shows up.
        long cps = -1, left = -1;
        ProgressRate(&p, c.ms, &cps, &left);
        EXPECT_EQ(cps, c.cps) << c.bytes << "/" << c.total;
        EXPECT_EQ(left, c.left) << c.bytes << "/" << c.total;
    }
}

}  // namespace
