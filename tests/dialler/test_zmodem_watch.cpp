// The terminal's ZMODEM watch: what the far end sends comes out as sent,
// but the header that begins a session, found whole even when split across
// reads; bytes that only looked like a header's start are held no longer
// than 100 ms.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dialler/zmodem_watch.h"

namespace {

struct Piece {
    uint32_t at_ms;     // the watch is asked to let go of what waited, then
    std::string bytes;  // these arrive
};

struct WatchCase {
    const char *what;
    std::vector<Piece> pieces;
    std::string shown;  // what the terminal shows, in order
    int kind;           // the last session found (ZM_NONE: none)
    int held;           // bytes still held at the end
};

// Every piece at its time; the release is asked for before each piece, as
// the terminal's loop does when nothing is waiting.
void Watch(const WatchCase &c) {
    t_zm_watch w;
    ZmWatchReset(&w);
    std::string shown;
    int kind = ZM_NONE;
    uint8_t show[8];
    int n = 0;
    for (const Piece &p : c.pieces) {
        ZmWatchRelease(&w, p.at_ms, show, &n);
        shown.append(reinterpret_cast<char *>(show), static_cast<size_t>(n));
        for (char ch : p.bytes) {
            int k = ZmWatchByte(&w, static_cast<uint8_t>(ch), p.at_ms, show, &n);
            shown.append(reinterpret_cast<char *>(show), static_cast<size_t>(n));
            if (k == ZM_SEND || k == ZM_RECEIVE) kind = k;
        }
    }
    EXPECT_EQ(shown, c.shown) << c.what;
    EXPECT_EQ(kind, c.kind) << c.what;
    EXPECT_EQ(w.held_len, c.held) << c.what;
}

const std::string kSend = "**\x18" "B00";
const std::string kReceive = "**\x18" "B01";

TEST(ZmodemWatch, FindsSessionsAndShowsEverythingElseInOrder) {
    const WatchCase cases[] = {
        {"plain text", {{0, "hello, board"}}, "hello, board", ZM_NONE, 0},
        {"a download whole", {{0, "go:" + kSend + "000000"}}, "go:000000", ZM_SEND, 0},
        {"an upload whole", {{0, kReceive}}, "", ZM_RECEIVE, 0},
        {"split a byte at a time within the hold",
         {{0, "*"}, {20, "*"}, {40, "\x18"}, {60, "B"}, {80, "0"}, {99, "0"}}, "", ZM_SEND, 0},
        {"split after the prefix", {{0, "x**\x18" "B"}, {50, "01"}}, "x", ZM_RECEIVE, 0},
        {"a false start shows its bytes", {{0, "**\x18" "B08"}}, "**\x18" "B08", ZM_NONE, 0},
        {"another header type", {{0, "**\x18" "B1"}}, "**\x18" "B1", ZM_NONE, 0},
        {"stars in text: the last two wait", {{0, "***bold***"}}, "***bold*", ZM_NONE, 2},
        {"a false start then a header", {{0, "*x" + kSend}}, "*x", ZM_SEND, 0},
        {"one star too many", {{0, "***\x18" "B01"}}, "*", ZM_RECEIVE, 0},
        {"held bytes stay within 100 ms", {{0, "ab**"}, {99, ""}}, "ab", ZM_NONE, 2},
        {"held bytes go at 100 ms", {{0, "ab**"}, {100, ""}}, "ab**", ZM_NONE, 0},
        {"the rest after the release is text", {{0, "**\x18"}, {150, "B00"}}, "**\x18" "B00", ZM_NONE, 0},
        {"the hold counts from the first held byte", {{0, "*"}, {90, "*\x18"}, {100, "B00"}}, "**\x18" "B00",
         ZM_NONE, 0},
        {"two sessions", {{0, kSend + "done" + kReceive}}, "done", ZM_RECEIVE, 0},
    };
    for (const WatchCase &c : cases) Watch(c);
}

TEST(ZmodemWatch, HeaderGivenToTheProgramIsTheOneFound) {
    uint8_t header[ZM_HEADER_LEN];
    ZmWatchHeader(ZM_SEND, header);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(header), ZM_HEADER_LEN), kSend);
    ZmWatchHeader(ZM_RECEIVE, header);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(header), ZM_HEADER_LEN), kReceive);
}

}  // namespace
