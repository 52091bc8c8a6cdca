// Dialling and the terminal, against a wire on the emulated UART.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "pc/bios/key_sequences.h"
#include "pc/bios/keyboard.h"
#include "pc/bios/keymap.h"
#include "support/wire_link.h"
#include "pc/board/ports.h"
#include "pc/board/uart16550.h"
#include "screen/keys.h"
#include "support/harness.h"
#include "dialler/dial_run.h"

using namespace testing_support;

namespace {

TEST(Dial, TheDialCommandGoesOutByteByByte25MsApartAndAKeyGivesUp) {
    DialRun run;
    run.p.host.key(KEY_F7)
        .after(100, [&] {
            EXPECT_EQ(Attr(18, 30), 0x9E) << "Dial blinks while dialling";
            EXPECT_EQ(Text(18, 30, 4), "Dial");
        })
        .key_after(1000, KEY_PGDN)  // the user gives up; the key is not passed on
        .then([&] {
            EXPECT_EQ(Text(5, 30, 3), "Ann");
            EXPECT_EQ(Attr(18, 30), 0x1E);
            EXPECT_FALSE(run.wire[0]->dtr()) << "DTR dropped";
            EXPECT_EQ(pc::inportb(0x3F8 + 4), 0) << "MCR";
            EXPECT_EQ(pc::inportb(0x3F8 + 1), 0) << "IER";
            EXPECT_EQ(pc::inportb(0x21) & 0x10, 0x10) << "line 4 masked";
        });
    run.Finish();
    EXPECT_EQ(run.Sent(), "ATDT555-1234\r\nATH0\r\nATZ\r\n");
    const auto &s = run.sent[0];
    ASSERT_EQ(s.size(), 25u);
    for (size_t i = 1; i < 14; ++i) EXPECT_GE(s[i].at_ns - s[i - 1].at_ns, 25'000'000) << i;
    EXPECT_GE(s[20].at_ns - s[19].at_ns, 300'000'000) << "300 ms between hang-up and reset";
}

TEST(Dial, AnEmptyPhoneFieldSendsTheDialStringAlone) {
    DialRun run("");
    run.p.host.key(KEY_F7).key_after(500, KEY_ESC);
    run.Finish();
    EXPECT_EQ(run.Sent(), "ATDT\r\nATH0\r\nATZ\r\n");
}

TEST(Dial, Port2DialsThroughTheUartAt2F8) {
    DialRun run("9", 2);
    run.p.host.key(KEY_F7).after(200, [&] {
        EXPECT_EQ(pc::inportb(0x2F8 + 4), 0x0B) << "DTR, RTS and OUT2 on";
        EXPECT_EQ(pc::inportb(0x21) & 0x08, 0) << "line 3 unmasked";
    }).key_after(200, KEY_ESC);
    run.Finish();
    EXPECT_EQ(run.Sent(1), "ATDT9\r\nATH0\r\nATZ\r\n");
    EXPECT_EQ(run.Sent(0), "");
}

TEST(Dial, RepeatedDiallingWorksTheSameEachTime) {
    DialRun run("1");
    for (int i = 0; i < 3; ++i) run.p.host.key(KEY_F7).key_after(300, KEY_ESC);
    run.Finish();
    EXPECT_EQ(run.Sent(), std::string("ATDT1\r\nATH0\r\nATZ\r\n") + "ATDT1\r\nATH0\r\nATZ\r\n" + "ATDT1\r\nATH0\r\nATZ\r\n");
}

TEST(Dial, APortOutsideOneToFourTouchesNoPort) {
    for (int16_t port : {int16_t{0}, int16_t{5}, int16_t{9}}) {
        DialRun run("1", port);
        bool seen = false;
        run.p.host.on_present = [&] { seen = seen || Text(10, 26, 29) == "No such Comm Port: set 1 to 4"; };
        int64_t before = 0;
        run.p.host.then([&] { before = run.p.host.elapsed_ms(); }).key(KEY_F7).then([&] {
            EXPECT_GE(run.p.host.elapsed_ms() - before, 2000);
            EXPECT_EQ(Text(10, 26, 4), "────") << "the working screen is back";
            EXPECT_EQ(Attr(18, 30), 0x1E);
            EXPECT_EQ(pc::inportb(0x21) & 0x18, 0x18) << "no line unmasked";
        });
        run.Finish();
        EXPECT_TRUE(seen) << port;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(run.Sent(i), "") << port;
    }
}

// The modem's word that a call failed ends the wait as a key does, after a
// message; the same words inside other text, or not yet ended, do not.
TEST(Dial, AFailedCallEndsTheWaitWithAMessage) {
    struct Case { const char *modem_says; const char *shown; };
    const Case cases[] = {
        {"ATDT555-1234\r\r\nNO CARRIER\r\n", "Call failed: NO CARRIER"},
        {"\r\nBUSY\r\n", "Call failed: BUSY"},
        {"\r\nNO DIALTONE\r\n", "Call failed: NO DIALTONE"},
        {"\r\nNO ANSWER\r\n", "Call failed: NO ANSWER"},
        {"ATDT555-1234\r\r\nERROR\r\n", "Call failed: ERROR"},
        {"3\r", "Call failed: NO CARRIER"},  // ATV0, ATE0
        {"ATDT555-1234\r7\r", "Call failed: BUSY"},
        {"6\r", "Call failed: NO DIALTONE"},
        {"8\r", "Call failed: NO ANSWER"},
        {"4\r", "Call failed: ERROR"},
    };
    for (const Case &c : cases) {
        DialRun run;
        bool seen = false;
        int64_t shown_ms = -1, back_ms = -1;
        run.p.host.on_present = [&] {
            if (Text(10, 26, static_cast<int>(std::strlen(c.shown))) == c.shown && Attr(10, 26) == 0x9C) {
                seen = true;
                if (shown_ms < 0) shown_ms = run.p.host.elapsed_ms();
            }
            if (seen && back_ms < 0 && Attr(18, 30) == 0x1E) back_ms = run.p.host.elapsed_ms();
        };
        run.p.host.key(KEY_F7).after(500, [&] { run.wire[0]->feed_all(std::string(c.modem_says)); });
        run.Finish();  // no key between
        EXPECT_TRUE(seen) << c.modem_says;
        EXPECT_GE(back_ms - shown_ms, 2000) << c.modem_says << ": the message stays as the others do";
        std::string sent = run.Sent();
        EXPECT_EQ(sent.substr(sent.find("\r\n") + 2), "ATH0\r\nATZ\r\n") << c.modem_says;
    }
}

TEST(Dial, WordsThatAreNoResultOfTheirOwnKeepTheWait) {
    for (const char *modem_says : {"ATDT3\r", "\r\nNO CARRIERS\r\n", "\r\nxBUSY\r\n", "\r\nBUSY", "33\r", "\r\nOK\r\n",
                                   "\r\nCONNECT 1200\r\n"}) {
        DialRun run;
        bool stopped = false;
        run.p.host.key(KEY_F7)
            .after(500, [&] { run.wire[0]->feed_all(std::string(modem_says)); })
            .after(3000, [&] { stopped = Attr(18, 30) != 0x9E; })
            .key_after(0, KEY_ESC);
        run.Finish();
        EXPECT_FALSE(stopped) << modem_says << ": still dialling until a key";
    }
}

// With the carrier up at the end of a call, DTR drops first; the hang-up and
// reset strings go to a modem in command mode, not to the far end.
TEST(Dial, TheCallIsHungUpByDtrBeforeTheCommands) {
    for (bool follows_dtr : {true, false}) {
        DialRun run;
        run.wire[0]->follows_dtr = follows_dtr;
        int64_t f10_ns = 0;
        run.p.host.key(KEY_F7)
            .after(500, [&] { run.Carrier(true); })
            .after(500, [&] { f10_ns = run.p.host.elapsed_ms() * 1'000'000; })
            .key_after(0, KEY_F10);
        run.Finish();
        const Wire &w = *run.wire[0];
        std::string sent = run.Sent();
        size_t hangup = sent.find("ATH0");
        ASSERT_NE(hangup, std::string::npos);
        EXPECT_EQ(sent.substr(hangup), "ATH0\r\nATZ\r\n");
        for (size_t i = hangup; i < sent.size(); ++i) EXPECT_FALSE(w.dtr_at_sent[i]) << "DTR low for the commands, " << i;
        ASSERT_GE(w.dtr_fell_ns, 0);
        EXPECT_LT(w.dtr_fell_ns, run.sent[0][hangup].at_ns);
        int64_t waited = run.sent[0][hangup].at_ns - w.dtr_fell_ns;
        if (follows_dtr) {
            EXPECT_LT(waited, 100'000'000) << "the commands go as soon as the carrier has gone";
        } else {
            EXPECT_GE(waited, 1'900'000'000) << "a modem that keeps its carrier (&D0) is given about 2 s";
            EXPECT_LT(waited, 2'500'000'000);
        }
        EXPECT_GE(w.dtr_fell_ns, f10_ns);
    }
}

TEST(Terminal, ShowsTheFarEndAndAnswersTheCursorRequestOnce) {
    DialRun run;
    Connect(run, "CONNECT 115200\r\nhello\x1b[6nworld\x1b[6n\nnext");
    run.p.host.after(500, [&] {
        EXPECT_EQ(Text(0, 0, 15), "Hit F10 to exit");
        EXPECT_EQ(Text(2, 0, 14), "CONNECT 115200");
        EXPECT_EQ(Text(3, 0, 10), "helloworld");
        EXPECT_EQ(Text(4, 0, 4), "next") << "a line feed goes out as CR LF";
    }).key_after(100, KEY_F10).then([&] {
        EXPECT_EQ(Text(19, 19, 3), "QAX") << "the working screen is back";
    });
    run.Finish();
    std::string sent = run.Sent();
    size_t dial_end = sent.find("\r\n") + 2;
    EXPECT_EQ(sent.substr(dial_end), "\x1b[25;01R\rATH0\r\nATZ\r\n");
}

TEST(Terminal, RequestsStraddlingTheRestartOrAfterAZeroAreNotFound) {
    struct Case { const char *what; std::string far_end; bool answered; };
    const Case cases[] = {
        {"straddles 382", std::string(380, 'a') + "\x1b[6n", false},
        {"whole before 382", std::string(378, 'a') + "\x1b[6n", true},
        {"after a zero", std::string("ab") + '\0' + "\x1b[6n", false},
        {"after a zero and the restart", std::string("ab") + '\0' + std::string(379, 'c') + "\x1b[6n", true},
    };
    for (const Case &c : cases) {
        DialRun run;
        Connect(run, c.far_end);
        run.p.host.key_after(1000, KEY_F10);
        run.Finish();
        EXPECT_EQ(run.Sent().find("\x1b[25;01R\r") != std::string::npos, c.answered) << c.what;
    }
}

TEST(Terminal, FormFeedClearsAndKeysGoOutAsTheirAsciiByte) {
    DialRun run;
    Connect(run, "text\x0c" "after");
    run.p.host.after(300, [&] {
        EXPECT_EQ(Text(0, 0, 5), "after") << "ESC [2J after the form feed cleared and homed";
    })
        .key_after(10, pc::key_for_char('x'))
        .key_after(10, KEY_UP)
        .key_after(100, KEY_ALT_H)
        .key_after(300, KEY_F10);
    run.Finish();
    std::string sent = run.Sent();
    std::string after_dial = sent.substr(sent.find("\r\n") + 2);
    EXPECT_EQ(after_dial, std::string("x") + '\0' + "ATH0\r" + '\0' + "ATH0\r\nATZ\r\n");
    // Alt-H's command goes straight to the UART, 25 ms a character.
    const auto &s = run.sent[0];
    size_t alt_h = sent.find("ATH0\r");
    for (size_t i = alt_h + 1; i < alt_h + 5; ++i) EXPECT_GE(s[i].at_ns - s[i - 1].at_ns, 25'000'000);
}

// TALVERO_KEYS=ansi: the keys without a character send what a far end under
// TERM=ansi reads for them; F10 and Alt-H keep their meaning, a key with a
// character sends it. Without the setting each sends its zero byte.
TEST(Terminal, KeysWithoutACharacterSendTheAnsiSequencesWhenAsked) {
    struct Key { uint16_t code; const char *ansi; };
    const Key keys[] = {
        {KEY_UP, "\x1b[A"}, {KEY_DOWN, "\x1b[B"}, {KEY_RIGHT, "\x1b[C"}, {KEY_LEFT, "\x1b[D"},
        {KEY_HOME, "\x1b[H"}, {KEY_END, "\x1b[F"}, {KEY_PGUP, "\x1b[I"}, {KEY_PGDN, "\x1b[G"},
        {KEY_INS, "\x1b[L"}, {KEY_DEL, "\x7f"}, {KEY_F1, "\x1b[M"}, {KEY_F2, "\x1b[N"},
        {KEY_F3, "\x1b[O"}, {KEY_F4, "\x1b[P"}, {KEY_F5, "\x1b[Q"}, {KEY_F6, "\x1b[R"},
        {KEY_F7, "\x1b[S"}, {KEY_F8, "\x1b[T"}, {KEY_F9, "\x1b[U"},
    };
    for (pc::KeySetting setting : {pc::KeySetting::ansi, pc::KeySetting::plain}) {
        pc::set_key_setting(setting);
        DialRun run;
        Connect(run, "hello");
        std::string want;
        for (const Key &k : keys) {
            run.p.host.key_after(20, k.code);
            want += setting == pc::KeySetting::ansi ? std::string(k.ansi) : std::string(1, '\0');
        }
        run.p.host.key_after(20, pc::key_for_char('x')).key_after(100, KEY_ALT_H).key_after(300, KEY_F10);
        want += std::string("x") + "ATH0\r" + '\0';
        run.Finish();
        std::string sent = run.Sent();
        std::string after_dial = sent.substr(sent.find("\r\n") + 2);
        EXPECT_EQ(after_dial, want + "ATH0\r\nATZ\r\n") << (setting == pc::KeySetting::ansi ? "ansi" : "plain");
    }
    pc::set_key_setting(pc::KeySetting::plain);
}

// The terminal closed while dialling or during a call: the call is given up
// as with a key (hang-up and reset go out) and the program ends as by Esc.
TEST(Dial, LostInputEndsTheDialOrTheCallAndThenTheProgram) {
    for (bool connected : {false, true}) {
        DialRun run;
        if (connected) Connect(run, "hello");
        else run.p.host.key(KEY_F7);
        run.p.host.lose_input(400);
        run.p.at_end = [&] { run.sent[0] = run.wire[0]->sent(); };
        EXPECT_EQ(run.p.Run(), 0) << connected;
        std::string sent = run.Sent();
        EXPECT_EQ(sent.substr(sent.find("\r\n") + 2), "ATH0\r\nATZ\r\n") << connected;
        EXPECT_FALSE(run.wire[0]->dtr()) << connected;
    }
}

// A paste bigger than the keyboard holds, to a far end that takes nothing
// (CTS off): Alt-H and F10 typed after it are taken at once, F10 ends the
// call and what is left of the paste never reaches the working screen; a
// terminal lost behind such a paste ends the call as promptly.
TEST(Terminal, HangUpKeysGoAheadOfAPasteTheLineCannotTake) {
    for (bool lost : {false, true}) {
        DialRun run;
        Connect(run, "hello");
        int64_t pasted_at = 0;
        run.p.host.after(300, [&] {
            run.wire[0]->set_inputs(pc::ModemInputs{false, true, false, true});
            run.wire[0]->follows_dtr = true;  // a modem at &D2: the carrier goes with DTR
            pasted_at = run.p.host.elapsed_ms();
            // '+' is the next record in the working screen.
            for (std::size_t i = 0; i < pc::kKeyboardBufferKeys + 1000; ++i)
                pc::keyboard_push(pc::key_for_char('+'));
            if (!lost) {
                pc::keyboard_push(KEY_ALT_H);
                pc::keyboard_push(KEY_F10);
            }
        });
        if (lost) run.p.host.lose_input(0);
        run.p.at_end = [&] { run.sent[0] = run.wire[0]->sent(); };
        if (!lost) {
            run.p.host.then([&] {
                EXPECT_LT(run.p.host.elapsed_ms() - pasted_at, 1000);
                EXPECT_EQ(Text(19, 19, 3), "QAX") << "the working screen is back";
                EXPECT_EQ(Text(5, 30, 3), "Ann") << "no key of the paste reached it";
            });
            run.p.host.key(KEY_ESC);
        }
        EXPECT_EQ(run.p.Run(), 0) << lost;
        std::string sent = run.Sent();
        std::string after_dial = sent.substr(sent.find("\r\n") + 2);
        EXPECT_EQ(after_dial, std::string(lost ? "" : "ATH0\r") + "ATH0\r\nATZ\r\n") << lost;
        if (lost) {
            EXPECT_LT(run.sent[0].back().at_ns / 1'000'000 - pasted_at, 1000);
        }
    }
}

// The far end hangs up while a paste waits for the line: what it never took
// was typed for the far end, so none of it reaches the working screen.
TEST(Terminal, LossOfCarrierDropsThePasteStillQueued) {
    DialRun run;
    Connect(run, "hello");
    run.p.host.after(300, [&] {
        run.wire[0]->set_inputs(pc::ModemInputs{false, true, false, true});
        // More than the transmit ring holds; its last key would show Bob.
        for (int i = 0; i < 3000; ++i) pc::keyboard_push(pc::key_for_char('a'));
        pc::keyboard_push(pc::key_for_char('+'));
    }).after(200, [&] { run.Carrier(false); }).then([&] {
        EXPECT_EQ(Text(19, 19, 3), "QAX") << "the working screen is back";
        EXPECT_EQ(Text(5, 30, 3), "Ann") << "no key of the paste reached it";
    });
    run.Finish();
}

TEST(Terminal, LossOfCarrierEndsIt) {
    DialRun run;
    Connect(run, "hello");
    run.p.host.after(300, [&] { run.Carrier(false); }).then([&] {
        EXPECT_EQ(Text(19, 19, 3), "QAX");
        EXPECT_EQ(Text(5, 30, 3), "Ann");
    });
    run.Finish();
    std::string sent = run.Sent();
    EXPECT_EQ(sent.substr(sent.find("\r\n") + 2), "ATH0\r\nATZ\r\n");
}

}  // namespace
