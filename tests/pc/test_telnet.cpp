// The telnet codec, with every input split at every byte offset.
#include <gtest/gtest.h>

#include <string>

#include "pc/links/telnet.h"

namespace {

using T = pc::Telnet;

// Appends byte by byte, so a zero in the list is stored instead of ending the string as it would
// in a literal. Taking int lets telnet constants, characters and plain numbers mix in one list.
std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

// `what` only labels failures. `data` and `reply` are the totals expected after the whole of `in`,
// wherever the split falls.
struct Case {
    const char *what;
    std::string in;
    std::string data;
    std::string reply;
};

// Both halves of a split go into the same two strings, so the totals can only match if
// from_network appends to them.
void Feed(T &t, const std::string &s, std::string &data, std::string &reply) {
    t.from_network(reinterpret_cast<const uint8_t *>(s.data()), s.size(), data, reply);
}

// A doubled IAC between two letters is 4 bytes and gets 5 splits. At split 2 the first call ends
// after one IAC and must hold it back without output, and the second call must then give a single
// 0xFF.
TEST(Telnet, SequencesGiveTheSameDataAndRepliesWhereverTheyAreSplit) {
    // The expected answer to DO NAWS: the agreement first, then width and height as two bytes
    // each, high byte first, so 0, 80 is 80 columns and 0, 25 is 25 rows.
    const std::string naws = B({T::IAC, T::WILL, T::kNaws, T::IAC, T::SB, T::kNaws, 0, 80, 0, 25, T::IAC, T::SE});
    const Case cases[] = {
        {"plain data", "hello", "hello", ""},
        {"doubled IAC is one 0xFF", B({'a', T::IAC, T::IAC, 'b'}), B({'a', 0xFF, 'b'}), ""},
        {"CR NUL is CR", B({'a', '\r', 0, 'b'}), "a\rb", ""},
        {"CR LF stays", "a\r\nb", "a\r\nb", ""},
        {"CR NUL stays from a far end that sends binary", B({T::IAC, T::WILL, T::kBinary, 'a', '\r', 0, 'b'}),
         B({'a', '\r', 0, 'b'}), B({T::IAC, T::DO, T::kBinary})},
        {"NUL not after CR stays", B({'a', 0, 'b'}), B({'a', 0, 'b'}), ""},
        {"will echo accepted", B({T::IAC, T::WILL, T::kEcho}), "", B({T::IAC, T::DO, T::kEcho})},
        {"will sga and binary accepted", B({T::IAC, T::WILL, T::kSga, T::IAC, T::WILL, T::kBinary}), "",
         B({T::IAC, T::DO, T::kSga, T::IAC, T::DO, T::kBinary})},
        {"will other refused", B({T::IAC, T::WILL, 42}), "", B({T::IAC, T::DONT, 42})},
        {"do binary accepted", B({T::IAC, T::DO, T::kBinary}), "", B({T::IAC, T::WILL, T::kBinary})},
        {"do echo refused", B({T::IAC, T::DO, T::kEcho}), "", B({T::IAC, T::WONT, T::kEcho})},
        {"do naws answered 80 by 25", B({T::IAC, T::DO, T::kNaws}), "", naws},
        {"ttype asked", B({T::IAC, T::DO, T::kTtype, T::IAC, T::SB, T::kTtype, 1, T::IAC, T::SE}), "",
         B({T::IAC, T::WILL, T::kTtype, T::IAC, T::SB, T::kTtype, 0}) + "ANSI" + B({T::IAC, T::SE})},
        {"answered once", B({T::IAC, T::DO, T::kSga, T::IAC, T::DO, T::kSga, T::IAC, T::WILL, 9, T::IAC, T::WILL, 9}),
         "", B({T::IAC, T::WILL, T::kSga, T::IAC, T::DONT, 9})},
        {"unknown subnegotiation skipped", B({'x', T::IAC, T::SB, 77, 1, 2, T::IAC, T::IAC, 3, T::IAC, T::SE, 'y'}), "xy", ""},
        {"other commands skipped", B({'a', T::IAC, 241, T::IAC, 249, 'b'}), "ab", ""},
        {"wont after will is acknowledged", B({T::IAC, T::WILL, T::kEcho, T::IAC, T::WONT, T::kEcho, T::IAC, T::WONT, T::kEcho}),
         "", B({T::IAC, T::DO, T::kEcho, T::IAC, T::DONT, T::kEcho})},
        {"dont after do is acknowledged", B({T::IAC, T::DO, T::kBinary, T::IAC, T::DONT, T::kBinary}), "",
         B({T::IAC, T::WILL, T::kBinary, T::IAC, T::WONT, T::kBinary})},
        {"DM of a Synch is taken out", B({'a', T::IAC, T::DM, 'b'}), "ab", ""},
        {"ttype asked again ends the list with ANSI again",
         B({T::IAC, T::DO, T::kTtype, T::IAC, T::SB, T::kTtype, 1, T::IAC, T::SE, T::IAC, T::SB, T::kTtype, 1, T::IAC, T::SE}), "",
         B({T::IAC, T::WILL, T::kTtype}) + B({T::IAC, T::SB, T::kTtype, 0}) + "ANSI" + B({T::IAC, T::SE}) +
             B({T::IAC, T::SB, T::kTtype, 0}) + "ANSI" + B({T::IAC, T::SE})},
        {"wont for what was never on is not answered", B({T::IAC, T::WONT, 5, T::IAC, T::DONT, 6}), "", ""},
    };
    for (const Case &c : cases) {
        // Runs to size() inclusive, so the first and last rounds pass an empty half, which must
        // change nothing.
        for (size_t split = 0; split <= c.in.size(); ++split) {
            // A new codec for each split, because it remembers which options it has answered and
            // would stay silent the second time.
            T t;
            std::string data, reply;
            Feed(t, c.in.substr(0, split), data, reply);
            Feed(t, c.in.substr(split), data, reply);
            EXPECT_EQ(data, c.data) << c.what << ", split at " << split;
            EXPECT_EQ(reply, c.reply) << c.what << ", split at " << split;
        }
    }
}

// The bytes go in singly, so whether a CR needs a NUL is known only at the next call. For a, CR, b
// the NUL must come out ahead of the b, while CR LF gets none.
TEST(Telnet, OutgoingIacIsDoubledAndCrIsCrNulUnlessBinary) {
    struct Out {
        const char *what;
        bool binary;  // the far end has asked us to send BINARY
        std::string in, wire;
    };
    const Out cases[] = {
        {"IAC doubled", false, B({'a', 0xFF, 'b', 0xFF, 0xFF}), B({'a', 0xFF, 0xFF, 'b', 0xFF, 0xFF, 0xFF, 0xFF})},
        {"CR then a byte is CR NUL", false, "a\rb", B({'a', '\r', 0, 'b'})},
        {"CR LF stays", false, "a\r\nb", "a\r\nb"},
        {"CR CR", false, "\r\rx", B({'\r', 0, '\r', 0, 'x'})},
        {"CR then IAC", false, B({'\r', 0xFF}), B({'\r', 0, 0xFF, 0xFF})},
        {"a lone LF stays", false, "a\nb", "a\nb"},
        {"binary: CR as it is", true, "a\rb\r\n", "a\rb\r\n"},
        {"binary: IAC still doubled", true, B({'\r', 0xFF}), B({'\r', 0xFF, 0xFF})},
    };
    for (const Out &c : cases) {
        T t;
        std::string data, reply;
        // DO BINARY from the far end is what switches the outgoing side to binary. The answer
        // lands in `reply` and is not looked at here.
        if (c.binary) Feed(t, B({T::IAC, T::DO, T::kBinary}), data, reply);
        ASSERT_EQ(t.binary_out(), c.binary);
        std::string wire;
        for (char ch : c.in) {  // a byte at a time, as the UART sends them
            // The copy turns a possibly negative char into 0 to 255 and gives to_network an
            // address to read from.
            uint8_t b = static_cast<uint8_t>(ch);
            t.to_network(&b, 1, wire);
        }
        EXPECT_EQ(wire, c.wire) << c.what;
    }
}

// The input holds "old", a doubled IAC that is data and so dropped, a DO SGA that must still be
// answered, a dropped x, and the DM that ends the dropping. Splits inside the DO or the DM check
// that a half-read command survives between calls while data is being thrown away.
TEST(Telnet, WhileASynchIsPendingDataIsDroppedUpToTheDmAndCommandsStillCount) {
    const std::string in = "old" + B({T::IAC, T::IAC, T::IAC, T::DO, T::kSga, 'x', T::IAC, T::DM}) + "new";
    for (size_t split = 0; split <= in.size(); ++split) {
        T t;
        std::string data, reply;
        // Must come before the first Feed. Without it "old" would count as ordinary data, as the
        // DM case in the table above shows.
        t.set_synch(true);
        Feed(t, in.substr(0, split), data, reply);
        Feed(t, in.substr(split), data, reply);
        EXPECT_EQ(data, "new") << "split at " << split;
        EXPECT_EQ(reply, B({T::IAC, T::WILL, T::kSga})) << "split at " << split;
    }
}

// The 5000 filler bytes stand where the terminal type request would have its 1, so no answer is
// due. The parser must still recognise the closing IAC SE, or "after" would be swallowed as well.
TEST(Telnet, AnOverlongSubnegotiationIsStillSkippedToItsEnd) {
    T t;
    std::string data, reply;
    std::string in = B({T::IAC, T::SB, T::kTtype}) + std::string(5000, 'z') + B({T::IAC, T::SE}) + "after";
    Feed(t, in, data, reply);
    EXPECT_EQ(data, "after");
    EXPECT_EQ(reply, "");
}

}  // namespace
