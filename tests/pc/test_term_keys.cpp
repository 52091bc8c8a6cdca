// What terminals send, through libtickit's decoder, into keyboard BIOS codes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "pc/host/tty_keys.h"

namespace {

using Codes = std::vector<uint16_t>;

std::string Visible(const std::string &bytes) {
    std::string s;
    for (unsigned char c : bytes) {
        if (c == 0x1B) s += "ESC ";
        else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X ", c);
            s += buf;
        } else {
            s += static_cast<char>(c);
            s += ' ';
        }
    }
    return s;
}

// Everything the decoder makes of `bytes`, waiting out an unfinished sequence.
Codes Decode(const std::string &bytes, const std::string &term, char erase = 0) {
    pc::KeyDecoder decoder(pc::key_flavour_for(term, erase));
    decoder.feed(bytes.data(), bytes.size());
    for (int wait = decoder.check_timeout(); wait >= 0; wait = decoder.check_timeout())
        std::this_thread::sleep_for(std::chrono::milliseconds(wait + 1));
    return decoder.take_keys();
}

struct KeyCase {
    const char *term;
    std::string bytes;
    Codes codes;
};

void ExpectDecoded(const std::vector<KeyCase> &cases) {
    for (const KeyCase &c : cases) {
        EXPECT_EQ(Decode(c.bytes, c.term), c.codes) << "TERM=" << c.term << " bytes " << Visible(c.bytes);
    }
}

TEST(TermKeys, XtermKeysOfTheKeyTable) {
    ExpectDecoded({
        {"xterm-256color", "\x1b[A", {0x4800}},   {"xterm-256color", "\x1bOA", {0x4800}},
        {"xterm-256color", "\x1b[B", {0x5000}},   {"xterm-256color", "\x1b[D", {0x4B00}},
        {"xterm-256color", "\x1b[C", {0x4D00}},   {"xterm-256color", "\x1b[H", {0x4700}},
        {"xterm-256color", "\x1bOH", {0x4700}},   {"xterm-256color", "\x1b[F", {0x4F00}},
        {"xterm-256color", "\x1bOF", {0x4F00}},   {"xterm-256color", "\x1b[5~", {0x4900}},
        {"xterm-256color", "\x1b[6~", {0x5100}},  {"xterm-256color", "\x1b[2~", {0x5200}},
        {"xterm-256color", "\x1b[3~", {0x5300}},  {"xterm-256color", "\x1bOP", {0x3B00}},
        {"xterm-256color", "\x1bOQ", {0x3C00}},   {"xterm-256color", "\x1bOR", {0x3D00}},
        {"xterm-256color", "\x1bOS", {0x3E00}},   {"xterm-256color", "\x1b[15~", {0x3F00}},
        {"xterm-256color", "\x1b[17~", {0x4000}}, {"xterm-256color", "\x1b[18~", {0x4100}},
        {"xterm-256color", "\x1b[19~", {0x4200}}, {"xterm-256color", "\x1b[20~", {0x4300}},
        {"xterm-256color", "\x1b[21~", {0x4400}}, {"xterm-256color", "\x1b[1;5D", {0x7300}},
        {"xterm-256color", "\x1b[1;5C", {0x7400}}, {"xterm-256color", "\x1b[Z", {0x0F00}},
        {"xterm-256color", "\t", {0x0F09}},       {"xterm-256color", "\r", {0x1C0D}},
        {"xterm-256color", "\x1bOk", {0x4E2B}},   {"xterm-256color", "\x1bOm", {0x4A2D}},
        {"xterm-256color", "+", {0x0D2B}},        {"xterm-256color", "-", {0x0C2D}},
    });
}

TEST(TermKeys, ModifiedFunctionKeysGetCodesOfTheirOwn) {
    // Under TERM=xterm terminfo names these F13 and up; the codes must not
    // depend on that.
    for (const char *term : {"xterm-256color", "tmux-256color", "screen", "vt100"}) {
        ExpectDecoded({
            {term, "\x1b[1;2P", {0x5400}},   {term, "\x1b[21;2~", {0x5D00}},
            {term, "\x1b[1;5P", {0x5E00}},   {term, "\x1b[21;5~", {0x6700}},
            {term, "\x1b[1;3P", {0x6800}},   {term, "\x1b[15;3~", {0x6C00}},
            {term, "\x1b[21;3~", {0x7100}},  {term, "\x1b[1;6P", {0x5E00}},
            {term, "\x1bO2P", {0x5400}},     {term, "\x1b[24~", {0x8600}},
        });
    }
}

TEST(TermKeys, ControlAltAndPrintableCharacters) {
    ExpectDecoded({
        {"xterm-256color", "\x19", {0x1519}}, {"xterm-256color", "\x03", {0x2E03}},
        {"xterm-256color", "\x1a", {0x2C1A}}, {"xterm-256color", "\x1c", {0x2B1C}},
        {"xterm-256color", "\x1bs", {0x1F00}}, {"xterm-256color", "\x1bS", {0x1F00}},
        {"xterm-256color", "\x1br", {0x1300}}, {"xterm-256color", "\x1bh", {0x2300}},
        {"xterm-256color", "\x1b" "d", {0x2000}}, {"xterm-256color", "\x1b" "1", {0x7800}},
        {"xterm-256color", "Y", {0x1559}},    {"xterm-256color", "y", {0x1579}},
        {"xterm-256color", "N", {0x314E}},    {"xterm-256color", "n", {0x316E}},
        {"xterm-256color", " ", {0x3920}},    {"xterm-256color", "1", {0x0231}},
        {"xterm-256color", "ab\x1b[6~~", {0x1E61, 0x3062, 0x5100, 0x297E}},
    });
}

TEST(TermKeys, BackspaceAndCtrlHStayApartWhicheverByteBackspaceSends) {
    // xterm's backspace sends DEL, so 08h is Ctrl-H; a VT100's sends 08h,
    // and its DEL key is then Delete.
    ExpectDecoded({
        {"xterm-256color", "\x7f", {0x0E08}}, {"xterm-256color", "\x08", {0x2308}},
        {"vt100", "\x08", {0x0E08}},          {"vt100", "\x7f", {0x5300}},
    });
    // The tty's erase character overrides terminfo.
    EXPECT_EQ(Decode("\x7f\x08", "vt100", 0x7F), (Codes{0x0E08, 0x2308}));
    EXPECT_EQ(Decode("\x08\x7f", "xterm-256color", 0x08), (Codes{0x0E08, 0x5300}));
}

TEST(TermKeys, TmuxAndRxvtForms) {
    ExpectDecoded({
        {"tmux-256color", "\x1b[1~", {0x4700}},   {"tmux-256color", "\x1b[4~", {0x4F00}},
        {"tmux-256color", "\x1b[15;5~", {0x6200}}, {"screen", "\x1b[1;5D", {0x7300}},
        {"rxvt-unicode-256color", "\x1b[11~", {0x3B00}},
        {"rxvt-unicode-256color", "\x1b[21~", {0x4400}},
        {"rxvt-unicode-256color", "\x1b[7~", {0x4700}},
        {"rxvt-unicode-256color", "\x1b[8~", {0x4F00}},
        {"rxvt-unicode-256color", "\x1bOd", {0x7300}},
        {"rxvt-unicode-256color", "\x1bOc", {0x7400}},
        {"rxvt-unicode-256color", "\x1b[d", {0x4B00}},
        {"rxvt-unicode-256color", "\x1b[23~", {0x5400}},
        {"rxvt-unicode-256color", "\x1b[34~", {0x5D00}},
        {"rxvt-unicode-256color", "\x1b[11^", {0x5E00}},
        {"rxvt-unicode-256color", "\x1b[21^", {0x6700}},
        {"rxvt-unicode-256color", "\x1b\x1b[11~", {0x6800}},
        {"rxvt-unicode-256color", "\x1bOk", {0x4E2B}},
        {"rxvt-unicode-256color", "\x1bOm", {0x4A2D}},
    });
}

TEST(TermKeys, LinuxConsoleForms) {
    ExpectDecoded({
        {"linux", "\x1b[[A", {0x3B00}}, {"linux", "\x1b[[B", {0x3C00}},
        {"linux", "\x1b[[D", {0x3E00}}, {"linux", "\x1b[[E", {0x3F00}},
        {"linux", "\x1b[17~", {0x4000}}, {"linux", "\x1b[21~", {0x4400}},
        {"linux", "\x1b[1~", {0x4700}},  {"linux", "\x1b[4~", {0x4F00}},
        {"linux", "\x1b[23~", {0x5400}}, {"linux", "\x1b[34~", {0x5D00}},
        // The application keypad: grey plus and minus, the minus being what
        // xterm sends for F4; Num Lock is no key.
        {"linux", "\x1bOl", {0x4E2B}},   {"linux", "\x1bOS", {0x4A2D}},
        {"linux", "\x1bOP", {}},         {"xterm-256color", "\x1bOS", {0x3E00}},
    });
}

TEST(TermKeys, InputThatIsNoKeyYieldsNothing) {
    ExpectDecoded({
        {"xterm-256color", "\xc3\xa9", {}},                  // é: no key of the US layout
        {"xterm-256color", "\x1b[1;9P", {}},                 // Meta-F1
        {"xterm-256color", "\x1b[I", {}},                    // focus report
        {"xterm-256color", "\x1b[?69;2$y", {}},              // replies to libtickit's queries
        {"xterm-256color", "\x1bP1$r0 q\x1b\\", {}},
        {"xterm-256color", "\x1b[?25;1$y" "x", {0x2D78}},
    });
}

TEST(TermKeys, LoneEscapeComesOutAfterTheWaitAndNotBefore) {
    pc::KeyDecoder decoder(pc::key_flavour_for("xterm-256color", 0));
    decoder.feed("\x1b", 1);
    int wait = decoder.check_timeout();
    EXPECT_GE(wait, 0);
    EXPECT_LE(wait, pc::KeyDecoder::kEscapeWaitMs);
    EXPECT_TRUE(decoder.take_keys().empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(wait + 5));
    EXPECT_EQ(decoder.check_timeout(), -1);
    EXPECT_EQ(decoder.take_keys(), Codes{0x011B});
    // Esc followed at once by a key is Alt with that key, not Esc.
    decoder.feed("\x1b", 1);
    decoder.feed("r", 1);
    EXPECT_EQ(decoder.take_keys(), Codes{0x1300});
}

TEST(TermKeys, SequencesSplitAcrossReadsAreJoined) {
    struct Split {
        const char *term;
        std::vector<std::string> parts;
        Codes codes;
    };
    const Split cases[] = {
        {"linux", {"\x1b[", "[A"}, {0x3B00}},
        {"linux", {"\x1b[[", "C"}, {0x3D00}},
        {"rxvt-unicode-256color", {"\x1bO", "d"}, {0x7300}},
        {"rxvt-unicode-256color", {"\x1b[2", "1^"}, {0x6700}},
        {"xterm-256color", {"\x1b[1;", "5D"}, {0x7300}},
        {"xterm-256color", {"\x1b[", "6~"}, {0x5100}},
    };
    for (const Split &c : cases) {
        pc::KeyDecoder decoder(pc::key_flavour_for(c.term, 0));
        for (const std::string &part : c.parts) {
            decoder.feed(part.data(), part.size());
            decoder.check_timeout();
        }
        EXPECT_EQ(decoder.take_keys(), c.codes) << c.term << " " << Visible(c.parts[0]) << "| " << Visible(c.parts[1]);
    }
}

}  // namespace

namespace {

// Each byte fed on its own, as a slow terminal or a serial line delivers it.
Codes DecodeByteByByte(const std::string &bytes) {
    pc::KeyDecoder decoder(pc::key_flavour_for("xterm-256color", 0));
    for (char c : bytes) decoder.feed(&c, 1);
    return decoder.take_keys();
}

TEST(TermKeys, SequencesTheLibraryCannotTakeAreNoKeysAndSpoilNothingAfter) {
    // CSI with intermediate bytes before these finals crashed libtermkey; the
    // 8-bit CSI (9Bh) likewise; an X10 mouse report once split a character
    // and freed its 9Bh; CSI ~ without a number read one that is not there.
    std::vector<std::pair<std::string, Codes>> cases;
    for (char intermediate = 0x20; intermediate <= 0x2F; ++intermediate) {
        for (char final : std::string("ABCDEFHPQRSZ~u")) {
            cases.push_back({std::string("\x1b[") + intermediate + final, {}});
            cases.push_back({std::string("\x1b[1;5") + intermediate + final, {}});
            cases.push_back({std::string("\x1b[?") + intermediate + final, {}});
        }
    }
    const Codes space_a{0x3920, 0x1E41};  // what follows a lone 8-bit control is typed text
    cases.insert(cases.end(), {
        {"\x9b A", space_a}, {"\xc2\x9b A", space_a}, {"\x1b[M\xc3\xa9\xc3\xa9\xc2\x9b A", space_a},
        {"\x1b[~", {}}, {"\x1b[u", {}}, {"\x1b[?5~", {}}, {"\x1b[<0;3;4M", {}},
        {"\x1b]11;rgb:0/0/0\x07", {}}, {"\x1b\x1b[ A", {}}, {"\x1bP\x1b[ A", {}},
        {"\x1bO4M", {}},  // once rewritten to CSI 1;4M, a mouse report that ate what followed
    });
    for (const auto &[in, keys] : cases) {
        std::string bytes = in + "\tx";
        Codes expected = keys;
        expected.insert(expected.end(), {0x0F09, 0x2D78});
        EXPECT_EQ(Decode(bytes, "xterm-256color"), expected) << Visible(bytes);
        EXPECT_EQ(DecodeByteByByte(bytes), expected) << Visible(bytes);
    }
}

TEST(TermKeys, APasteOfAnyLengthLosesNoKey) {
    // libtermkey holds 256 bytes; a paste comes in reads of up to 4 KiB.
    std::string text;
    Codes expected;
    for (int i = 0; i < 2000; ++i) {
        char c = static_cast<char>('a' + i % 26);
        text += c;
        expected.push_back(Decode(std::string(1, c), "xterm-256color").at(0));
    }
    EXPECT_EQ(Decode(text, "xterm-256color"), expected);
    std::string arrows;
    for (int i = 0; i < 600; ++i) arrows += "\x1b[1;5D";
    EXPECT_EQ(Decode(arrows, "xterm-256color"), Codes(600, 0x7300));
}

TEST(TermKeys, AnUnfinishedSequenceGivenUpIsAltWithItsIntroducer) {
    ExpectDecoded({
        {"xterm-256color", "\x1b[", {0x1A00}},      // Alt-[
        {"xterm-256color", "\x1b[1;5", {0x1A00, 0x0231, 0x273B, 0x0635}},
        {"xterm-256color", "\x1bO", {0x1800}},      // Alt-O
        {"xterm-256color", "\x1bPab", {0x1900, 0x1E61, 0x3062}},
        {"xterm-256color", "\x1b\x1b", {0x0100}},   // Alt-Esc
        {"xterm-256color", "\xc3", {}},             // half a character
    });
    // Past any real sequence's length the wait ends at once, timeout or not.
    Codes long_one{0x1A00};
    long_one.insert(long_one.end(), 70, 0x0231);
    long_one.push_back(0x1E41);
    EXPECT_EQ(DecodeByteByByte("\x1b[" + std::string(70, '1') + "A"), long_one);
}

}  // namespace

namespace {

// `bytes` in reads that end after each of `ends` (offsets), then the wait for
// the rest given up.
Codes DecodeInReads(const std::string &bytes, const char *term, const std::vector<std::size_t> &ends) {
    pc::KeyDecoder decoder(pc::key_flavour_for(term, 0));
    std::size_t at = 0;
    for (std::size_t end : ends) {
        decoder.feed(bytes.data() + at, end - at);
        at = end;
    }
    decoder.feed(bytes.data() + at, bytes.size() - at);
    decoder.finish();
    return decoder.take_keys();
}

TEST(TermKeys, SequencesThatAreNoKeyAreDroppedWholeWhereverTheReadsEnd) {
    // libtermkey made keys of these from numbers it never read, so what came
    // out hung on what the reads had left in its memory: ':' sub-parameters,
    // CSI ~ and CSI u without a first parameter, xterm's CSI 27 ; m ; k ~
    // without its third, and numbers longer than any key's.
    const std::pair<std::string, Codes> cases[] = {
        {"y\x1b[:~", {0x1579}},         {"\x1b[:~y", {0x1579}},
        {"\x1b[2:3~", {}},              {"\x1b[1;5:1A", {}},
        {"\x1b[97:65u", {}},            {"\x1b[:u", {}},
        {"\x1b[;u", {}},                {"\x1b[;5u", {}},
        {"\x1b[;5~", {}},               {"\x1b[27~", {}},
        {"\x1b[27;5~", {}},             {"\x1b[27;5;~", {}},
        {"\x1b[027;;~", {}},            {"\x1b[12345678~", {}},
        {"\x1b[1;18446744073709551621A", {}},
        {"\x1b[27^", {}},               {"\x1b[99999999$", {}},  // rxvt's forms
        {"\x1b[?1;2c", {}},             {"\x1b[>0;95;0c", {}},
        // Still keys: xterm's Ctrl-Tab, a leading zero, an empty second parameter.
        {"\x1b[27;5;9~", {0x9400}},     {"\x1b[015~", {0x3F00}},
        {"\x1b[1;;5~", {0x4700}},       {"\x1b[13;5u", {0x1C0A}},
    };
    for (const char *term : {"xterm-256color", "screen", "linux"}) {
        for (const auto &[in, keys] : cases) {
            std::string bytes = in + "\tx";
            Codes expected = keys;
            expected.insert(expected.end(), {0x0F09, 0x2D78});
            EXPECT_EQ(DecodeInReads(bytes, term, {}), expected) << term << " " << Visible(bytes);
            std::vector<std::size_t> each_byte;
            for (std::size_t i = 1; i < bytes.size(); ++i) {
                each_byte.push_back(i);
                EXPECT_EQ(DecodeInReads(bytes, term, {i}), expected)
                    << term << " " << Visible(bytes) << "split after " << i;
            }
            EXPECT_EQ(DecodeInReads(bytes, term, each_byte), expected) << term << " " << Visible(bytes) << "a byte at a time";
        }
    }
}

}  // namespace
