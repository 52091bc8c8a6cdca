// Turning what a terminal sends into keyboard BIOS codes. libtickit (its
// libtermkey) splits the byte stream into keys; the forms it does not know,
// or reads as other keys, are rewritten before it sees them.
#ifndef PC_TERM_KEYS_H
#define PC_TERM_KEYS_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

typedef struct TickitTerm TickitTerm;

namespace pc {

// The few ways in which terminals disagree about what a byte sequence means.
struct KeyFlavour {
    // The byte the backspace key sends, 0x7F or 0x08; the other one is then
    // Ctrl-H (0x08) or Delete (0x7F).
    char backspace = 0x7F;
    // The Linux console: its application keypad sends ESC O l, ESC O S (grey
    // plus and minus), ESC O Q, ESC O R (divide, multiply) and ESC O P (Num Lock).
    bool linux_keypad = false;
    // rxvt and the Linux console send Shift-F1 and Shift-F2 as what xterm calls
    // F11 and F12 (ESC [ 23 ~, ESC [ 24 ~).
    bool shifted_f11 = false;
};

// The flavour for a terminal type; `erase` is the tty's erase character
// (0 when unknown), which tells the backspace byte better than terminfo does.
KeyFlavour key_flavour_for(std::string_view term, char erase);

// The BIOS code of one key as libtickit reports it (`type` and `mod` of a
// TickitKeyEventInfo, `name` its str); 0 for a key the PC keyboard lacks.
uint16_t bios_code_for_key(int type, int mod, std::string_view name, const KeyFlavour &flavour);

// Appends the whole UTF-8 characters at the start of `in` to `out`, leaving
// out stray and broken bytes (none of them a key), and returns how many bytes
// of `in` it took; the rest is an unfinished character, unless `final`.
std::size_t whole_utf8(std::string_view in, bool final, std::string &out);

// Splits whole characters into keys as libtickit will, and rewrites what it
// must not see as it comes: the Linux console's F1-F5 (ESC [ [ A-E) and
// keypad, rxvt's modified keys (ESC O a-d, ESC [ a-d, ESC [ n ^ $ @), the
// older xterm's ESC O 2 P; sequences that are no key (CSI with intermediate
// bytes, mouse reports, DCS and OSC replies) are left out. Appends the result
// to `out` and returns how many bytes of `in` it took; the rest is an
// unfinished sequence, unless `final`, when its introducer is a key.
std::size_t rewrite_key_bytes(std::string_view in, bool final, const KeyFlavour &flavour,
                              std::string &out);

// A decoder of terminal input into BIOS codes: bytes go in as they are read,
// codes come out. A lone Esc comes out once no more bytes follow it within
// `kEscapeWaitMs`.
class KeyDecoder {
public:
    static constexpr int kEscapeWaitMs = 50;

    explicit KeyDecoder(const KeyFlavour &flavour);
    ~KeyDecoder();
    KeyDecoder(const KeyDecoder &) = delete;
    KeyDecoder &operator=(const KeyDecoder &) = delete;

    void feed(const char *bytes, std::size_t length);
    // Does what has fallen due (a lone Esc, an unfinished sequence given up)
    // and returns the milliseconds until it should be called again, -1 for never.
    int check_timeout();
    // Gives up on what is held, as the end of the wait does.
    void finish();
    // The codes decoded so far, oldest first; taking them empties the list.
    std::vector<uint16_t> take_keys();
    // Bytes waiting for the rest of a character or sequence.
    std::size_t held_bytes() const { return unfinished_char_.size() + held_.size(); }

    // Called by libtickit for each key it has split off.
    void on_key_event(int type, int mod, const char *name);

private:
    void push(std::string_view bytes);
    void rewrite(bool final);

    KeyFlavour flavour_;
    TickitTerm *tt_ = nullptr;
    std::string unfinished_char_;  // the start of a UTF-8 character, awaiting the rest
    std::string held_;             // the start of a sequence to be rewritten, awaiting the rest
    std::chrono::steady_clock::time_point held_since_;
    std::vector<uint16_t> keys_;
};

}  // namespace pc

#endif
