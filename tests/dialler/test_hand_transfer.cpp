// Transfers started by hand in the terminal (Alt-U, Alt-D), against a wire on
// the emulated UART: the protocol box, going back from it and from the name
// prompt, and what the far end is told.
#include <gtest/gtest.h>

#include <string>

#include "dialler/dial_run.h"
#include "pc/bios/keymap.h"

using namespace testing_support;

namespace {

// Only queues the keys, each 50 ms after the step before it; they are pressed when Finish runs the
// program, in order with the after() steps queued around them.
void Keys(DialRun &run, std::initializer_list<uint16_t> keys) {
    for (uint16_t k : keys) run.p.host.key_after(50, k);
}

// Joins all 25 rows of 80 columns, a newline after each, so one find() searches the whole screen
// and two snapshots compare as strings.
std::string Screen() {
    std::string all;
    for (int r = 0; r < 25; ++r) all += Text(r, 0, 80) + "\n";
    return all;
}

// Call after Finish, which fills what Sent reads. Skips the dial command through its CR LF; with
// nothing sent, find gives npos, npos + 2 wraps to 1, and substr throws on the empty string.
std::string AfterConnect(const DialRun &run) {
    std::string sent = run.Sent();
    return sent.substr(sent.find("\r\n") + 2);
}

TEST(HandTransfer, TheBoxOffersEachProtocolAndEscLeavesTheTerminalAsItWas) {
    for (uint16_t key : {KEY_ALT_U, KEY_ALT_D}) {
        DialRun run;
        Connect(run, "hello\n");
        std::string before;
        run.p.host.after(50, [&] { before = Screen(); });
        Keys(run, {key});
        run.p.host.after(50, [&] {
            std::string all = Screen();
            EXPECT_NE(all.find(key == KEY_ALT_U ? "Upload with:" : "Download with:"), std::string::npos) << all;
            for (const char *name : {"ZMODEM", "YMODEM", "XMODEM", "XMODEM-1K", "Kermit"})
                EXPECT_NE(all.find(name), std::string::npos) << name;
        });
        // Down would go out as a zero byte if the terminal got it, so the exact comparison after
        // Finish would catch it.
        Keys(run, {KEY_DOWN, KEY_ESC});
        run.p.host.after(50, [&] {
            EXPECT_EQ(Screen(), before) << "the terminal's screen back";
            // "hello" stands on row 2 and its line feed moved the cursor to row 3, so "world"
            // lands there only if the cursor came back too.
            run.wire[0]->feed_all(std::string("world\n"));
        });
        run.p.host.after(100, [&] { EXPECT_EQ(Text(3, 0, 5), "world") << "the terminal goes on"; });
        Keys(run, {KEY_F10});
        run.Finish();
        EXPECT_EQ(AfterConnect(run), "ATH0\r\nATZ\r\n") << "neither the key nor the box's keys are sent";
    }
}

TEST(HandTransfer, EscAtTheXmodemNamePromptCancelsAtTheFarEnd) {
    DialRun run;
    Connect(run, "Start your download\n");
    Keys(run, {KEY_ALT_D, pc::key_for_char('x')});
    run.p.host.after(50, [&] {
        EXPECT_NE(Screen().find("XMODEM download: the far end sends a file"), std::string::npos) << Screen();
        EXPECT_NE(Screen().find("Name to store it under:"), std::string::npos);
    });
    Keys(run, {KEY_ESC});
    run.p.host.after(3000, [&] {
        EXPECT_EQ(Screen().find("XMODEM"), std::string::npos) << "the box is gone";
        EXPECT_EQ(Text(2, 0, 19), "Start your download");
    });
    Keys(run, {KEY_F10});
    run.Finish();
    // Eight CAN bytes, then eight backspaces; the hang-up and reset after them come from F10.
    EXPECT_EQ(AfterConnect(run), std::string(8, '\x18') + std::string(8, '\x08') + "ATH0\r\nATZ\r\n")
        << "the cancel, and nothing of the prompt's keys";
}

}  // namespace
