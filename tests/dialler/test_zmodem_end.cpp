// The end of a ZMODEM download as the line brings it: everything before the
// sender's ZFIN goes to the receiver, after it only the header's line end,
// "OO" and the sender repeating itself; what the far end says then waits
// for the terminal, and the receiver may be ended.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "dialler/zmodem_end.h"

namespace {

const std::string kFin = std::string("**\x18") + "B0800000000022d\r\x8a";

struct End {
    t_zm_end e;
    End() { ZmEndReset(&e); }
    // What goes on of `bytes` at `now`.
    std::string screen(const std::string &bytes, uint32_t now = 0) {
        size_t n = ZmEndScreen(&e, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), now);
        return bytes.substr(0, n);
    }
    bool over(uint32_t now) { return ZmEndOver(&e, now) != 0; }
};

TEST(ZmodemEnd, BeforeTheZfinEverythingGoesOn) {
    End end;
    std::string data = std::string("**\x18") + "B0100000023be50\r\x8a" + "hello \x18h\x01\x02 far$ ";
    EXPECT_EQ(end.screen(data), data);
    EXPECT_FALSE(end.over(100000));
}

TEST(ZmodemEnd, OverAndOutEndsTheSessionByItself) {
    End end;
    EXPECT_EQ(end.screen("data" + kFin + "OOfar$ ", 10), "data" + kFin + "OO");
    // The prompt waits; the receiver ends by itself, or after the grace.
    EXPECT_EQ(end.screen("far$ ", 20), "");
    EXPECT_FALSE(end.over(10 + ZM_END_GRACE_MS - 1));
    EXPECT_TRUE(end.over(10 + ZM_END_GRACE_MS));
}

TEST(ZmodemEnd, ThePromptInsteadOfOverAndOutEndsItAtOnce) {
    End end;
    EXPECT_EQ(end.screen(kFin, 10), kFin);
    EXPECT_FALSE(end.over(11));
    EXPECT_EQ(end.screen("\x1b[?2004hfar$ ", 12), "");
    EXPECT_TRUE(end.over(12));
    // Shown again, it still waits.
    EXPECT_EQ(end.screen("\x1b[?2004hfar$ ", 13), "");
}

TEST(ZmodemEnd, AQuietFarEndEndsItAfterTheGrace) {
    End end;
    EXPECT_EQ(end.screen(kFin, 1000), kFin);
    EXPECT_FALSE(end.over(1000 + ZM_END_GRACE_MS - 1));
    EXPECT_TRUE(end.over(1000 + ZM_END_GRACE_MS));
}

TEST(ZmodemEnd, TheSenderRepeatingItsZfinIsTheSessionStill) {
    End end;
    EXPECT_EQ(end.screen(kFin, 0), kFin);
    EXPECT_EQ(end.screen(kFin, 1400), kFin);
    EXPECT_FALSE(end.over(1400 + ZM_END_GRACE_MS - 1));
    EXPECT_EQ(end.screen("O", 1500), "O");
    EXPECT_EQ(end.screen("Ox", 1501), "O");
}

TEST(ZmodemEnd, AZfinSplitAcrossReadsIsFound) {
    End end;
    for (char ch : kFin) EXPECT_EQ(end.screen(std::string(1, ch), 5), std::string(1, ch));
    EXPECT_EQ(end.screen("$ ", 6), "");
    EXPECT_TRUE(end.over(6));
}

TEST(ZmodemEnd, AHeaderThatOnlyLooksLikeAZfinIsNone) {
    End end;
    std::string bad_crc = std::string("**\x18") + "B0800000000022e\r\x8a";
    std::string short_one = std::string("**\x18") + "B08000000\r\n";
    EXPECT_EQ(end.screen(bad_crc + short_one + "more data", 0), bad_crc + short_one + "more data");
    EXPECT_FALSE(end.over(100000));
}

}  // namespace
