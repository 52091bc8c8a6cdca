// The terminal's own tools during a call: the scrollback, the capture file,
// the screen grab and the key box, against a wire on the emulated UART.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "dialler/dial_run.h"
#include "dialler/grab.h"
#include "pc/bios/console.h"
#include "pc/bios/dos.h"
#include "pc/bios/memory.h"
#include "pc/bios/keymap.h"
#include "pc/bios/video.h"
#include "pc/machine.h"
#include "support/headless_host.h"

using namespace testing_support;

namespace {

// Plays whole calls through the dialler and checks the screen, the wire and the files, save where
// GrabAnsi is called by itself. A test first lays out a script: Connect, Keys, Type and the host's
// after() queue steps, each delay counted from the step before, with the checks as callbacks among
// the keys. The script has run by the time Finish returns, so Sent(), the files and whatever a
// callback saved are read after it. Locals captured by reference must live that long.
std::string Numbered(const char *format, int from, int to) {
    std::string s;
    char line[32];
    for (int i = from; i <= to; ++i) {
        std::snprintf(line, sizeof line, format, i);
        s += line;
    }
    return s;
}

std::string Line(const char *format, int n) {
    char line[32];
    std::snprintf(line, sizeof line, format, n);
    return line;
}

void Keys(DialRun &run, std::initializer_list<uint16_t> keys) {
    for (uint16_t k : keys) run.p.host.key_after(50, k);
}
void Type(DialRun &run, const std::string &text) {
    for (char c : text) run.p.host.key_after(20, pc::key_for_char(c));
}

// A copy, since pc::display() goes on changing. Each of the 80 x 25 = 2000 cells has its character
// in the low byte and its attribute in the high byte.
std::array<uint16_t, 2000> Screen() {
    std::array<uint16_t, 2000> cells{};
    std::copy(pc::display().cells, pc::display().cells + 2000, cells.begin());
    return cells;
}

// 10 100 numbered lines scroll 10 078 rows off: the header, a blank row and
// L00001 to L10076; the last 10 000 of them are kept. Row numbers below are
// line numbers.
TEST(Scrollback, KeepsTheLastRowsAsDrawnAndReceivingGoesOnWhileLookingBack) {
    DialRun run;
    std::string far_end = Numbered("L%05d\n", 1, 4999) + "\x1b[31mL05000\x1b[0m\n" + Numbered("L%05d\n", 5001, 10100);
    Connect(run, far_end);
    std::array<uint16_t, 2000> live{};
    run.p.host.after(8000, [&] {
        ASSERT_EQ(Text(23, 0, 6), "L10100") << "all received";
        live = Screen();
    });
    Keys(run, {KEY_ALT_B});
    run.p.host.after(50, [&] {
        // Row 24 carries the status line, so the view has 24 rows. Live, L10077 stood on row 0 and
        // the cursor's empty row on 24; the view keeps the foot and drops the top, which puts
        // L10078 on row 0.
        EXPECT_EQ(Text(0, 0, 6), "L10078") << "the view starts at the screen's own rows";
        EXPECT_EQ(Text(22, 0, 6), "L10100");
        // 10 000 rows kept and the screen's 25 make 10 025. The first number is the last row in
        // view, hence 24 after Home.
        EXPECT_EQ(Text(24, 0, 28), " Scrollback 10025/10025  PgU");
        EXPECT_EQ(Attr(24, 0), 0x70);
    });
    Keys(run, {KEY_PGUP});
    // A page is 23 rows, one less than the view, so one row stays in sight: 10078 - 23 = 10055.
    run.p.host.after(50, [&] { EXPECT_EQ(Text(0, 0, 6), "L10055"); });
    Keys(run, {KEY_UP, KEY_UP, KEY_DOWN});
    run.p.host.after(50, [&] { EXPECT_EQ(Text(0, 0, 6), "L10054"); });
    Keys(run, {KEY_HOME});
    run.p.host.after(50, [&] {
        EXPECT_EQ(Text(0, 0, 80), "L00077" + std::string(74, ' ')) << "the oldest row kept";
        EXPECT_EQ(Text(23, 0, 6), "L00100");
        EXPECT_EQ(Text(24, 0, 17), " Scrollback 24/10");
    });
    // Up at the oldest row moves nothing, so PgDn counts from L00077: 77 + 23 = 100.
    Keys(run, {KEY_UP, KEY_PGDN});
    run.p.host.after(50, [&] { EXPECT_EQ(Text(0, 0, 6), "L00100"); });
    // Search upwards from the foot of the view, in any letter case.
    Keys(run, {pc::key_for_char('/')});
    Type(run, "l05000");
    Keys(run, {KEY_ENTER});
    run.p.host.after(50, [&] {
        EXPECT_EQ(Text(24, 0, 12), " Not found: ") << "it lies below the view";
    });
    // End puts the start of the search back at the foot. Backspace takes off the x, which leaves
    // L0500; that fits L05000 to L05009, and going upwards L05009 is met first. Nine more steps
    // with n reach L05000.
    Keys(run, {KEY_END, pc::key_for_char('/')});
    Type(run, "L05x");
    Keys(run, {KEY_BACKSPACE});
    Type(run, "00");
    Keys(run, {KEY_ENTER});
    run.p.host.after(50, [&] { EXPECT_EQ(Text(0, 0, 6), "L05009") << "the nearest above"; });
    for (int i = 0; i < 9; ++i) Keys(run, {pc::key_for_char('n')});
    run.p.host.after(50, [&] {
        EXPECT_EQ(Text(0, 0, 6), "L05000");
        // Only the five matched cells, columns 0 to 4, swap their colours: red on black, 0x04,
        // becomes 0x40. Column 5 keeps 0x04, and L05001 on row 1 stays plain although it holds the
        // same text.
        EXPECT_EQ(Attr(0, 5), 0x04) << "in the colour it was drawn in";
        EXPECT_EQ(Attr(0, 0), 0x40) << "what was found, reversed";
        EXPECT_EQ(Attr(0, 4), 0x40);
        EXPECT_EQ(Attr(1, 0), 0x07);
        // Received while the user looks back: nothing of it is drawn on the view.
        run.wire[0]->feed_all(Numbered("M%03d\n", 1, 100));
    });
    run.p.host.after(500, [&] { EXPECT_EQ(Text(0, 0, 6), "L05000"); });
    Keys(run, {KEY_ESC});
    run.p.host.after(50, [&] {
        // The 100 new lines pushed off L10077 to L10100 and M001 to M076, so the screen stands as
        // if the view had never been open.
        for (int i = 0; i < 24; ++i) EXPECT_EQ(Text(i, 0, 4), Line("M%03d", 77 + i)) << "row " << i;
        EXPECT_EQ(Text(24, 0, 80), std::string(80, ' '));
        EXPECT_EQ(pc::display().cursor_row, 24);
        EXPECT_EQ(pc::display().cursor_col, 0);
    });
    // The rows that scrolled off meanwhile follow the others; the oldest
    // made room for them.
    Keys(run, {KEY_ALT_B});
    // The view opens with M078 on top: 77 steps up reach M001, and the 78th L10100, where old and
    // new rows meet.
    for (int i = 0; i < 78; ++i) Keys(run, {KEY_UP});
    run.p.host.after(50, [&] {
        EXPECT_EQ(Text(0, 0, 6), "L10100");
        EXPECT_EQ(Text(1, 0, 6), "M001  ");
    });
    Keys(run, {KEY_HOME});
    // The store was full already, so 100 rows in means the 100 oldest out: 77 + 100 = 177.
    run.p.host.after(50, [&] { EXPECT_EQ(Text(0, 0, 6), "L00177"); });
    Keys(run, {KEY_ESC, KEY_F10});
    run.Finish();
    std::string sent = run.Sent();
    EXPECT_EQ(sent.substr(sent.find("\r\n") + 2), "ATH0\r\nATZ\r\n") << "the tools' keys send nothing";
}

TEST(Capture, TheFileHoldsWhatCameWhileItWasOnAndEndsWithTheCall) {
    DialRun run;
    std::filesystem::create_directories(run.p.File("downloads"));
    WriteFile(run.p.File("downloads") / "TALVERO.CAP", "before|");
    Connect(run, "not kept\n");
    // Colours, a form feed and a cursor position request must reach the file raw, not as the
    // terminal acts on them. The NUL is added as a char because inside the literal it would end
    // the string. The 10 000 x fill 125 rows, enough to cover the whole screen.
    const std::string kept = std::string("kept\x1b[31m red \x1b[0m\r\n\x0c\xff") + '\0' + "\x1b[6n" + std::string(10000, 'x');
    bool box_seen = false;
    // The box stays up only briefly, so every frame presented is searched and one sighting is
    // remembered.
    run.p.host.on_present = [&] { box_seen = box_seen || Text(13, 0, 80).find("Capture on: ") != std::string::npos; };
    Keys(run, {KEY_ALT_L});
    run.p.host.after(100, [&] { run.wire[0]->feed_all(kept); });
    run.p.host.after(2500, [&] {
        EXPECT_TRUE(box_seen) << "a short box says so";
        EXPECT_EQ(Text(12, 0, 4), "xxxx") << "the box is gone, the screen as drawn";
    });
    Keys(run, {KEY_ALT_L});
    run.p.host.after(100, [&] {
        EXPECT_NE(Text(13, 0, 80).find("Capture off: "), std::string::npos);
        EXPECT_NE(Text(13, 0, 80).find("TALVERO.CAP"), std::string::npos);
        run.wire[0]->feed_all(std::string("not kept either\n"));
    });
    run.p.host.after(2500, [] {});
    // This capture is not switched off by a key, which leaves closing the file to the hang-up.
    Keys(run, {KEY_ALT_L});
    run.p.host.after(100, [&] { run.wire[0]->feed_all(std::string("last")); });
    run.p.host.after(300, [] {});
    Keys(run, {KEY_F10});
    run.Finish();
    EXPECT_EQ(ReadFile(run.p.File("downloads") / "TALVERO.CAP"), "before|" + kept + "last")
        << "appended as received; the hang-up closed it";
}

TEST(ScreenGrab, TwoFilesThatShowTheScreenAndNeverOverwrite) {
    DialRun run;
    std::filesystem::create_directories(run.p.File("downloads"));
    // Taken in lower case, and only as .txt: that must be enough to keep the second grab from
    // using number 2 for either of its files.
    WriteFile(run.p.File("downloads") / "grab0002.txt", "someone else's");
    // The last jump writes on the bottom row from column 75, with no line end after it, so nothing
    // scrolls.
    Connect(run, "\x1b[2J\x1b[1;33;44mTitle \xcd\xcd\xb0\xdb\x1b[0m\n\x1b[5;31mblink\x1b[0m caf\x82 \x01\x0b\n\x1b[25;75Hend");
    std::array<uint16_t, 2000> grabbed{};
    run.p.host.after(1000, [&] {
        grabbed = Screen();
    });
    Keys(run, {KEY_ALT_G});
    run.p.host.after(100, [&] { EXPECT_NE(Text(13, 0, 80).find("GRAB0001.ANS"), std::string::npos) << Text(13, 0, 80); });
    run.p.host.after(2500, [] {});
    Keys(run, {KEY_ALT_G});
    run.p.host.after(2500, [] {});
    Keys(run, {KEY_F10});
    run.Finish();
    auto folder = run.p.File("downloads");
    EXPECT_EQ(ReadFile(folder / "grab0002.txt"), "someone else's");
    EXPECT_TRUE(std::filesystem::exists(folder / "GRAB0003.ANS")) << "the pair skips a taken name";
    EXPECT_FALSE(std::filesystem::exists(folder / "GRAB0002.ANS"));
    EXPECT_EQ(ReadFile(folder / "GRAB0001.ANS"), ReadFile(folder / "GRAB0003.ANS"));

    std::string text = ReadFile(folder / "GRAB0001.TXT");
    // The two nested finds cut out the first two lines. Code page 437 bytes come out as UTF-8,
    // 0x82 as é, and the blanks that fill a row up to column 80 are left off.
    EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1), "Title ══░█\nblink café ☺♂\n");
    EXPECT_EQ(text.substr(text.size() - 4), "end\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);

    // The ANSI file drawn by the console of a fresh PC gives the same cells,
    // but for the bytes that a terminal would act on.
    std::string ansi = ReadFile(folder / "GRAB0001.ANS");
    // From here on pc::display() belongs to this machine, so the comparison needs the cells copied
    // during the call.
    pc::HeadlessHost host(3);
    pc::machine_start(host);
    pc::console_write(ansi.data(), ansi.size());
    for (int i = 0; i < 2000; ++i) {
        // The 0x0B cell, 0x070B, is expected back as 0x073F: a question mark, with the attribute
        // byte unchanged.
        uint16_t want = grabbed[static_cast<size_t>(i)];
        if ((want & 0xFF) == 0x0B) want = static_cast<uint16_t>((want & 0xFF00) | '?');
        if ((want & 0xFF) == 0x00) want = static_cast<uint16_t>((want & 0xFF00) | ' ');
        ASSERT_EQ(pc::display().cells[i], want) << "cell " << i / 80 << "," << i % 80;
    }
    pc::machine_stop();
}

TEST(ScreenGrab, BrightBackgroundsAreWrittenAsSuchOnlyWhenShown) {
    std::array<uint16_t, 2000> cells{};
    cells.fill(0x0720);
    // 0x9F is bit 7, background 1 and foreground 15, and 0x41 is A. With blinking on, bit 7 is
    // written as 5 beside background 44; with it off, the same bit turns the background into 104.
    cells[0] = 0x9F41;  // bit 7 and white on blue
    char out[65536];
    std::string blinking(out, static_cast<size_t>(GrabAnsi(cells.data(), 1, out, sizeof out)));
    std::string bright(out, static_cast<size_t>(GrabAnsi(cells.data(), 0, out, sizeof out)));
    EXPECT_NE(blinking.find("\x1b[0;1;5;37;44mA"), std::string::npos);
    EXPECT_NE(bright.find("\x1b[0;1;37;104mA"), std::string::npos);
    EXPECT_EQ(GrabAnsi(cells.data(), 1, out, 10), static_cast<int>(blinking.size())) << "the length, whatever fits";
}

TEST(Terminal, AltZShowsTheKeysOverTheScreenAndAnyKeyGoesOn) {
    DialRun run;
    Connect(run, "hello\n");
    Keys(run, {KEY_ALT_Z});
    run.p.host.after(50, [&] {
        std::string all;
        for (int r = 0; r < 25; ++r) all += Text(r, 0, 80);
        for (const char *k : {"Terminal keys", "Alt-B", "Alt-L", "Alt-G", "Alt-U", "Alt-D", "Alt-H", "F10"})
            EXPECT_NE(all.find(k), std::string::npos) << k;
        run.wire[0]->feed_all(std::string("world\n"));
    });
    Keys(run, {pc::key_for_char('q')});
    run.p.host.after(100, [&] {
        EXPECT_EQ(Text(2, 0, 5), "hello");
        EXPECT_EQ(Text(3, 0, 5), "world") << "received under the box";
        EXPECT_EQ(Text(10, 0, 80), std::string(80, ' ')) << "the box is gone";
    });
    Keys(run, {KEY_F10});
    run.Finish();
    std::string sent = run.Sent();
    EXPECT_EQ(sent.substr(sent.find("\r\n") + 2), "ATH0\r\nATZ\r\n") << "the key that closed the box is not sent";
}

// The far end's CSI ? 33 h holds for the call only: the working screen's
// blinking "Dial" blinks again afterwards.
TEST(Terminal, SixteenBackgroundsEndWithTheCall) {
    DialRun run;
    Connect(run, "\x1b[?33h\x1b[104mice");
    run.p.host.after(300, [&] {
        EXPECT_FALSE(pc::display().blink);
        // Bright blue behind grey: bit 7 with background 1 gives 9, foreground 7. The same 0x97
        // would blink on plain blue if the flag were still set.
        EXPECT_EQ(Attr(2, 0), 0x97);
    }).key_after(10, KEY_F10).then([&] { EXPECT_TRUE(pc::display().blink); });
    run.Finish();
}

}  // namespace

namespace {

// The carrier lost while the user looks back: the view gives way and the
// call ends as it would have.
TEST(Scrollback, ALostCarrierEndsTheViewAndTheCall) {
    DialRun run;
    Connect(run, Numbered("L%05d\n", 1, 100));
    run.p.host.key_after(1000, KEY_ALT_B).key_after(50, KEY_HOME);
    run.p.host.after(50, [&] {
        EXPECT_EQ(Text(24, 0, 11), " Scrollback");
        // No Esc or F10 is queued in this test, so the loss of the carrier has to close the view.
        run.Carrier(false);
    });
    run.p.host.after(200, [&] { EXPECT_EQ(Text(19, 19, 3), "QAX") << "the working screen is back"; });
    run.Finish();
}

// A disk that fails a write ends the capture rather than leave a gap in
// the file; the next Alt-L says so.
TEST(Capture, AFailedWriteEndsItAndTheNextAltLSaysSo) {
    DialRun run;
    Connect(run, "");
    Keys(run, {KEY_ALT_L});
    run.p.host.after(100, [&] {
        pc::dos_fail(pc::DosFault::write, 1);
        run.wire[0]->feed_all(std::string("lost"));
    });
    run.p.host.after(2000, [&] { run.wire[0]->feed_all(std::string("later")); });
    // The fault is lifted before Alt-L, so the message tells of the earlier failure and not of a
    // fresh one.
    run.p.host.after(500, [] { pc::dos_fail(pc::DosFault::write, 0); });
    Keys(run, {KEY_ALT_L});
    run.p.host.after(100, [&] { EXPECT_NE(Text(13, 0, 80).find("Capture off: writing "), std::string::npos) << Text(13, 0, 80); });
    Keys(run, {KEY_F10});
    run.Finish();
    EXPECT_EQ(ReadFile(run.p.File("downloads") / "TALVERO.CAP"), "") << "nothing half-written, nothing after";
}

}  // namespace

namespace {

// Rows found near the foot, where the view cannot put them at its top: the
// next search goes on from the row found, not from the view's top.
TEST(Scrollback, FindsEachRowInTurnAlsoOnTheScreenItself) {
    DialRun run;
    // Header, blank row, 29 lines and the cursor's row make 32. The view's 24 rows can start no
    // lower than the ninth, A07, which leaves A28 on row 21.
    Connect(run, Numbered("A%02d\n", 1, 26) + "A27 q\nA28 q\nA29\n");
    run.p.host.key_after(1000, KEY_ALT_B);
    Keys(run, {pc::key_for_char('/'), pc::key_for_char('Q'), KEY_ENTER});
    run.p.host.after(50, [&] {
        EXPECT_EQ(Text(21, 0, 5), "A28 q");
        EXPECT_EQ(Attr(21, 4), 0x70) << "found there";
    });
    Keys(run, {pc::key_for_char('n')});
    run.p.host.after(50, [&] {
        EXPECT_EQ(Attr(20, 4), 0x70) << "A27, above it";
        EXPECT_EQ(Attr(21, 4), 0x07);
    });
    Keys(run, {pc::key_for_char('n')});
    run.p.host.after(50, [&] { EXPECT_EQ(Text(24, 0, 11), " No more: Q"); });
    Keys(run, {KEY_ESC, KEY_F10});
    run.Finish();
}

}  // namespace

namespace {

// Without memory for the rows the call goes on, and the view shows the
// screen alone.
TEST(Scrollback, WithoutMemoryTheCallGoesOnWithTheScreenAlone) {
    DialRun run;
    // The call is laid out by hand, not with Connect, so that the allocation fault can be set
    // between F7 and the carrier.
    run.p.host.key(KEY_F7).after(10, [] { pc::mem_fail_allocation(1); });
    run.p.host.after(500, [&] {
        run.Carrier(true);
        run.wire[0]->feed_all(Numbered("A%02d\n", 1, 40));
    });
    run.p.host.key_after(1000, KEY_ALT_B);
    run.p.host.after(50, [&] {
        EXPECT_EQ(Text(24, 0, 17), " Scrollback 25/25");
        EXPECT_EQ(Text(22, 0, 3), "A40");
    });
    Keys(run, {KEY_HOME});
    // Of 25 rows the view shows 24, so it opened on A18 and Home can go up by just one.
    run.p.host.after(50, [&] { EXPECT_EQ(Text(0, 0, 3), "A17"); });
    Keys(run, {KEY_ESC, KEY_F10});
    run.Finish();
}

}  // namespace
