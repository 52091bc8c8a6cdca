// The Kermit guard against packets built as a sender builds them: which
// names pass to the receiver, under which prefixing, split anywhere.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dialler/kermit_guard.h"

namespace {

char Tochar(int n) { return static_cast<char>(n + 32); }

// A packet with a one-character check (the guard never reads the check).
std::string Packet(char type, int seq, const std::string &data, int check = 1) {
    std::string p = "\x01";
    p += Tochar(static_cast<int>(data.size()) + 2 + check);
    p += Tochar(seq);
    p += type;
    p += data;
    p += std::string(static_cast<size_t>(check), 'Q');
    return p + "\r";
}

// The sender's S packet: control prefix #, 8th-bit prefix &, check type
// `check`, repeat prefix ~.
std::string Init(char check = '1') { return Packet('S', 0, std::string("~* @-#&") + check + "~"); }

long Feed(t_kermit_guard *g, const std::string &bytes) {
    return KermitGuard(g, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}

struct NameCase {
    const char *encoded;  // the F packet's data field
    int refused;
};

TEST(KermitGuard, RefusesNamesOutsideTheFolderUnderAnyPrefixing) {
    const NameCase cases[] = {
        {"plain.txt", 0},
        {"RANDOM.BIN", 0},
        {"a.b.c", 0},
        {"e#[sc.txt", 0},       // ESC, prefixed: a plain name still
        {"../../evil.txt", 1},
        {".bashrc", 1},
        {"/etc/passwd", 1},
        {"sub/name", 1},
        {"~#.name", 1},         // three dots by a repeat count
        {"#.x", 1},             // a dot behind the control prefix
        {"a&/b", 1},            // a slash behind the 8th-bit prefix
        {"", 1},
    };
    for (const NameCase &c : cases) {
        t_kermit_guard g;
        KermitGuardReset(&g);
        std::string s = Init() + Packet('F', 1, c.encoded);
        long pass = Feed(&g, s);
        if (c.refused) {
            EXPECT_EQ(pass, -1) << c.encoded;
            EXPECT_EQ(g.refused, 1) << c.encoded;
        } else {
            EXPECT_EQ(pass, static_cast<long>(s.size())) << c.encoded;
        }
    }
}

TEST(KermitGuard, NameAsGkermitStoresIt) {
    t_kermit_guard g;
    KermitGuardReset(&g);
    EXPECT_GT(Feed(&g, Init() + Packet('F', 1, "RANDOM.BIN")), 0);
    EXPECT_STREQ(g.name, "random.bin");
    EXPECT_GT(Feed(&g, Packet('F', 3, "MiXed.BIN")), 0);
    EXPECT_STREQ(g.name, "MiXed.BIN");
}

TEST(KermitGuard, APacketGoesOnOnlyWhole) {
    // Split at every byte: nothing of the F packet passes before it is whole,
    // and the hostile one is refused once it is.
    for (const char *name : {"fine.bin", "../x"}) {
        std::string s = Init('3') + "text" + Packet('F', 1, name, 3);
        size_t f = s.find('F') - 3;  // its SOH
        for (size_t cut = 0; cut <= s.size(); ++cut) {
            t_kermit_guard g;
            KermitGuardReset(&g);
            long pass = Feed(&g, s.substr(0, cut));
            if (cut < s.size() - 1) {
                // The packet's last byte before the line end not yet come.
                EXPECT_LE(pass, static_cast<long>(cut < f ? cut : f)) << name << " cut " << cut;
                EXPECT_GE(pass, 0);
            }
            long all = Feed(&g, s);
            EXPECT_EQ(all, std::strcmp(name, "../x") ? static_cast<long>(s.size()) : -1) << name;
        }
    }
}

TEST(KermitGuard, LongPacketsAndStrayBytes) {
    t_kermit_guard g;
    KermitGuardReset(&g);
    std::string name = "../" + std::string(200, 'n');
    std::string data = name + "Q";
    // A long packet: LEN blank, then LENX1 LENX2 and a header check.
    std::string p = std::string("\x01 !F") + Tochar(static_cast<int>(data.size()) / 95) +
                    Tochar(static_cast<int>(data.size()) % 95) + "H" + data;
    EXPECT_EQ(Feed(&g, Init() + p), -1);
    KermitGuardReset(&g);
    // An SOH with a control character for its length begins no packet.
    EXPECT_EQ(Feed(&g, std::string("\x01\x05junk")), 6);
}

TEST(KermitGuard, ErrorPacketIsAKermitPacketInEveryNumberAndCheck) {
    uint8_t out[64 * 3 * 48];
    int n = KermitError("Cancelled", 5, out, sizeof out);
    ASSERT_GT(n, 0);
    int packets = 0;
    for (int i = 0; i < n; ++i)
        if (out[i] == 0x01) {
            ++packets;
            EXPECT_EQ(out[i + 3], 'E');
            int len = out[i + 1] - 32;
            EXPECT_EQ(out[i + 2 + len], '\r');
        }
    EXPECT_EQ(packets, 64 * 3);
    // The first, numbered 5 with a one-character check: the check of the
    // Kermit protocol over LEN..data.
    unsigned sum = 0;
    for (int i = 1; i < 4 + 9; ++i) sum += out[i];
    EXPECT_EQ(out[2], 32 + 5);
    EXPECT_EQ(out[13], 32 + ((sum + ((sum & 0xC0) >> 6)) & 0x3F));
    EXPECT_EQ(KermitError("Cancelled", 0, out, 100), 0);
}

}  // namespace
