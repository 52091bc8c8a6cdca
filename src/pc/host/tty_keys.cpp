#include "pc/host/tty_keys.h"

#include <tickit.h>
extern "C" {  // unibilium.h declares no C linkage of its own
#include <unibilium.h>
}

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "pc/bios/keymap.h"

namespace pc {
namespace {

// The decoder's terminal type names no terminfo entry, so that libtermkey
// splits keys by the ECMA-48 and xterm rules alone: the same bytes give the
// same key whatever TERM says (a terminfo entry would turn xterm's Shift-F1
// into "F13" under one TERM and leave it "S-F1" under another). The "xterm"
// prefix picks libtickit's xterm driver, which swallows the replies to the
// capability queries that the output side sends.
constexpr const char *kDecoderTermType = "xterm-talvero-keys";

constexpr char kEsc = '\x1b';

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

struct NamedKey {
    const char *name;
    uint16_t plain, shift, ctrl, alt;
};

// Cursor and editing keys as the BIOS reports them through function 00h:
// Shift leaves them as they are, Ctrl and Alt give codes of their own.
constexpr NamedKey kNamedKeys[] = {
    {"Escape", 0x011B, 0x011B, 0x011B, 0x0100},
    {"Enter", 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {"KPEnter", 0x1C0D, 0x1C0D, 0x1C0A, 0},
    {"Tab", 0x0F09, 0x0F00, 0x9400, 0xA500},
    {"Up", 0x4800, 0x4800, 0x8D00, 0x9800},
    {"Down", 0x5000, 0x5000, 0x9100, 0xA000},
    {"Left", 0x4B00, 0x4B00, 0x7300, 0x9B00},
    {"Right", 0x4D00, 0x4D00, 0x7400, 0x9D00},
    {"Home", 0x4700, 0x4700, 0x7700, 0x9700},
    {"Find", 0x4700, 0x4700, 0x7700, 0x9700},  // ESC [ 1 ~: Home on tmux, rxvt, Linux
    {"End", 0x4F00, 0x4F00, 0x7500, 0x9F00},
    {"Select", 0x4F00, 0x4F00, 0x7500, 0x9F00},  // ESC [ 4 ~: End likewise
    {"PageUp", 0x4900, 0x4900, 0x8400, 0x9900},
    {"PageDown", 0x5100, 0x5100, 0x7600, 0xA100},
    {"Insert", 0x5200, 0x5200, 0x9200, 0xA200},
    {"Delete", 0x5300, 0x5300, 0x9300, 0xA300},
    {"Begin", 0x4C00, 0x4C00, 0x8F00, 0},
    // The grey keys beside the keypad. The DEC keypad's comma sits where the
    // PC's grey plus is, and the Linux console sends it for that key.
    {"KPPlus", 0x4E2B, 0x4E2B, 0x9000, 0x4E00},
    {"KPComma", 0x4E2B, 0x4E2B, 0x9000, 0x4E00},
    {"KPMinus", 0x4A2D, 0x4A2D, 0x8E00, 0x4A00},
    {"KPMult", 0x372A, 0x372A, 0x9600, 0x3700},
    {"KPDiv", 0x352F, 0x352F, 0x9500, 0xA400},
    // Keypad digits as with Num Lock on.
    {"KP7", 0x4737, 0x4737, 0, 0}, {"KP8", 0x4838, 0x4838, 0, 0},
    {"KP9", 0x4939, 0x4939, 0, 0}, {"KP4", 0x4B34, 0x4B34, 0, 0},
    {"KP5", 0x4C35, 0x4C35, 0, 0}, {"KP6", 0x4D36, 0x4D36, 0, 0},
    {"KP1", 0x4F31, 0x4F31, 0, 0}, {"KP2", 0x5032, 0x5032, 0, 0},
    {"KP3", 0x5133, 0x5133, 0, 0}, {"KP0", 0x5230, 0x5230, 0, 0},
    {"KPPeriod", 0x532E, 0x532E, 0, 0},
    {"KPEquals", 0x0D3D, 0x0D3D, 0, 0},
};

uint16_t pick(const NamedKey &k, bool shift, bool ctrl, bool alt) {
    if (alt) return ctrl ? 0 : k.alt;
    if (ctrl) return k.ctrl;
    return shift ? k.shift : k.plain;
}

constexpr NamedKey kBackspace{"Backspace", 0x0E08, 0x0E08, 0x0E7F, 0x0E00};

uint16_t function_key(int n, bool shift, bool ctrl, bool alt, const KeyFlavour &flavour) {
    // F13-F20 are the VT220's upper row, which rxvt and the Linux console send
    // for Shift-F3 to Shift-F10; there F11 and F12 are Shift-F1 and Shift-F2.
    if ((n >= 13 && n <= 20) || ((n == 11 || n == 12) && flavour.shifted_f11 && !shift)) {
        shift = true;
        n -= 10;
    }
    if (n >= 1 && n <= 10) {
        uint16_t base = alt ? 0x6800 : ctrl ? 0x5E00 : shift ? 0x5400 : 0x3B00;
        return static_cast<uint16_t>(base + (n - 1) * 0x100);
    }
    if (n == 11 || n == 12) {
        uint16_t base = alt ? 0x8B00 : ctrl ? 0x8900 : shift ? 0x8700 : 0x8500;
        return static_cast<uint16_t>(base + (n - 11) * 0x100);
    }
    return 0;
}

uint16_t alt_char(char c) {
    if (c == ' ') return 0x3920;
    uint8_t scan = scan_code_for_char(c);
    if (scan == 0) return 0;
    // The digit row's Alt codes are not its scan codes but 78h onwards.
    if (scan >= 0x02 && scan <= 0x0D) return static_cast<uint16_t>((scan + 0x76) << 8);
    return static_cast<uint16_t>(scan << 8);
}

uint16_t ctrl_char(char c, const KeyFlavour &flavour) {
    if (std::isalpha(static_cast<unsigned char>(c))) {
        if (std::tolower(static_cast<unsigned char>(c)) == 'h' && flavour.backspace == 0x08)
            return kBackspace.plain;
        return key_for_ctrl_letter(c);
    }
    switch (c) {
    case ' ': case '@': case '2': return 0x0300;
    case '\\': return 0x2B1C;
    case ']': return 0x1B1D;
    case '^': case '6': return 0x071E;
    case '_': case '-': return 0x0C1F;
    default: return 0;
    }
}

// "C-S-Left" -> "Left"; the modifiers come from the event's mod bits.
std::string_view base_name(std::string_view name) {
    while (name.size() > 2 && name[1] == '-' &&
           (name[0] == 'S' || name[0] == 'C' || name[0] == 'M'))
        name.remove_prefix(2);
    return name;
}

bool parse_function_key(std::string_view name, int &n) {
    if (name.size() < 2 || name.size() > 3 || name[0] != 'F') return false;
    n = 0;
    for (char c : name.substr(1)) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    return n >= 1;
}

}  // namespace

KeyFlavour key_flavour_for(std::string_view term, char erase) {
    KeyFlavour f;
    bool linux_console = term == "linux" || starts_with(term, "linux-");
    f.linux_keypad = linux_console;
    f.shifted_f11 = linux_console || starts_with(term, "rxvt");
    if (erase == 0x08 || erase == 0x7F) {
        f.backspace = erase;
    } else if (!term.empty()) {
        std::string name(term);
        if (unibi_term *ut = unibi_from_term(name.c_str())) {
            const char *kbs = unibi_get_str(ut, unibi_key_backspace);
            if (kbs && std::strcmp(kbs, "\b") == 0) f.backspace = 0x08;
            unibi_destroy(ut);
        }
    }
    return f;
}

uint16_t bios_code_for_key(int type, int mod, std::string_view name, const KeyFlavour &flavour) {
    if (mod & ~(TICKIT_MOD_SHIFT | TICKIT_MOD_ALT | TICKIT_MOD_CTRL)) return 0;  // Meta, Super...
    bool shift = mod & TICKIT_MOD_SHIFT;
    bool alt = mod & TICKIT_MOD_ALT;
    bool ctrl = mod & TICKIT_MOD_CTRL;

    if (type == TICKIT_KEYEV_TEXT) {
        if (name.size() != 1) return 0;  // beyond ASCII: no key of the US layout
        return alt ? alt_char(name[0]) : key_for_char(name[0]);
    }

    std::string_view base = base_name(name);
    if (base.size() == 1) {
        char c = base[0];
        if (ctrl && alt) return 0;
        if (ctrl) return ctrl_char(c, flavour);
        if (alt) return alt_char(c);
        if (shift && std::isalpha(static_cast<unsigned char>(c)))
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return key_for_char(c);
    }
    if (base == "Backspace") {
        // With a backspace key that sends 08h, the DEL byte comes from Delete.
        if (flavour.backspace == 0x08) base = "Delete";
        else return pick(kBackspace, shift, ctrl, alt);
    }
    int n = 0;
    if (parse_function_key(base, n)) return function_key(n, shift, ctrl, alt, flavour);
    for (const NamedKey &k : kNamedKeys) {
        if (base == k.name) return pick(k, shift, ctrl, alt);
    }
    return 0;
}

namespace {

// How a sequence at the start of the input stands.
enum class Match {
    whole,     // complete: `length` bytes become `replacement`
    partial,   // may go on in bytes not yet read
    given_up,  // too long to be anything a terminal sends: its introducer is a key
};

struct Rewrite {
    Match match = Match::partial;
    std::size_t length = 0;
    std::string replacement;
};

// Longest parameter part of a CSI, and longest control string (DCS, OSC),
// held while waiting for the end; real keys and replies are far shorter.
constexpr std::size_t kMaxCsiBody = 64;
constexpr std::size_t kMaxControlString = 512;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool in_range(char c, int low, int high) {
    auto u = static_cast<unsigned char>(c);
    return u >= low && u <= high;
}

Rewrite whole(std::size_t length, std::string replacement) {
    return {Match::whole, length, std::move(replacement)};
}
Rewrite partial() { return {Match::partial, 0, {}}; }
Rewrite given_up() { return {Match::given_up, 0, {}}; }

// Bytes of the UTF-8 character that `lead` starts; 0 for a byte that starts none.
std::size_t utf8_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The key libtermkey reports for an Esc given up on, or Alt with the
// introducer that follows it, in a form it decodes at once (CSI u).
std::string key_as_csi_u(unsigned char codepoint, bool alt) {
    return "\x1b[" + std::to_string(codepoint) + (alt ? ";3u" : "u");
}

// A sequence given up on: how many bytes of it become which key; the bytes
// after them are read anew.
std::pair<std::size_t, std::string> give_up(std::string_view in) {
    if (in.size() >= 2 && in[1] == kEsc && in.size() == 2) return {2, key_as_csi_u(0x1B, true)};
    if (in.size() >= 2 && in[1] != kEsc) return {2, key_as_csi_u(static_cast<unsigned char>(in[1]), true)};
    return {1, key_as_csi_u(0x1B, false)};
}

// Whether a CSI with these parameters and final may be a key, for libtermkey
// to read. Keys carry digits and ';' only: private markers (<=>?) start
// replies, and ':' sub-parameters come from keyboard protocols this host never
// asks for. libtermkey reads numbers that are not there from those, from CSI ~
// and CSI u without a first parameter, and from xterm's CSI 27 ; m ; k ~
// without its third, so that what it made of them would hang on what its
// memory held; nor is a number longer than any key carries (the largest is a
// code point, 10FFFFh, of 7 digits) a key: libtermkey's would wrap round.
bool is_key_csi(std::string_view body, char final) {
    constexpr std::size_t kMaxDigits = 7;
    std::vector<long> params(1, -1);
    std::size_t digits = 0;
    for (char b : body) {
        if (b == ';') {
            params.push_back(-1);
            digits = 0;
        } else if (!is_digit(b)) {
            return false;
        } else {
            if (params.back() > 0 || b != '0') ++digits;
            if (digits > kMaxDigits) return false;
            params.back() = std::max(params.back(), 0L) * 10 + (b - '0');
        }
    }
    if ((final == '~' || final == 'u') && params[0] < 0) return false;
    return !(final == '~' && params[0] == 27 && (params.size() < 3 || params[2] < 0));
}

// ESC [ ...: the form libtermkey splits off (parameters up to the first byte
// of 40h-7Fh). One with intermediate bytes or anything but parameter bytes
// is no key, and libtermkey must not see it: some of those it cannot take.
Rewrite rewrite_csi(std::string_view in) {
    if (in.size() < 3) return partial();
    char c = in[2];
    if (c == '[') {  // Linux console F1-F5
        if (in.size() < 4) return partial();
        static const char *const kLinuxF[] = {"\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS", "\x1b[15~"};
        if (in[3] >= 'A' && in[3] <= 'E') return whole(4, kLinuxF[in[3] - 'A']);
        return whole(3, "");
    }
    if (c >= 'a' && c <= 'd')  // rxvt Shift+arrow
        return whole(3, std::string("\x1b[1;2") + static_cast<char>(c - 'a' + 'A'));
    if (is_digit(c)) {  // rxvt CSI n ^ (Ctrl), $ (Shift), @ (Ctrl+Shift)
        std::size_t j = 2;
        while (j < in.size() && j - 2 < kMaxCsiBody && is_digit(in[j])) ++j;
        if (j - 2 == kMaxCsiBody) return given_up();
        if (j == in.size()) return partial();
        const char *mod = in[j] == '^' ? "5" : in[j] == '$' ? "2" : in[j] == '@' ? "6" : nullptr;
        if (mod) {
            std::string body = std::string(in.substr(2, j - 2)) + ";" + mod;
            if (!is_key_csi(body, '~')) return whole(j + 1, "");
            return whole(j + 1, "\x1b[" + body + "~");
        }
    }
    // The limits count from the sequence's start, so that where reads end
    // never matters.
    std::size_t end = 2;
    while (end < in.size() && end - 2 < kMaxCsiBody && !in_range(in[end], 0x40, 0x7F)) ++end;
    if (end - 2 == kMaxCsiBody) return given_up();
    if (end == in.size()) return partial();
    std::string_view body = in.substr(2, end - 2);
    if (!is_key_csi(body, in[end])) return whole(end + 1, "");
    if (in[end] == 'M' || in[end] == 'm') {
        // Mouse reports: this host asks for none. X10's (under three
        // parameters) carries three more characters.
        bool x10 = in[end] == 'M' && std::count(body.begin(), body.end(), ';') < 2;
        std::size_t length = end + 1;
        for (int i = 0; x10 && i < 3; ++i) {
            if (length >= in.size()) return partial();
            length += utf8_length(static_cast<unsigned char>(in[length]));
        }
        return whole(length, "");
    }
    return whole(end + 1, std::string(in.substr(0, end + 1)));
}

Rewrite rewrite_ss3(std::string_view in, const KeyFlavour &flavour) {
    if (in.size() < 3) return partial();
    char c = in[2];
    if (c >= 'a' && c <= 'd')  // rxvt Ctrl+arrow
        return whole(3, std::string("\x1b[1;5") + static_cast<char>(c - 'a' + 'A'));
    if (is_digit(c)) {  // older xterm: ESC O 2 P for Shift-F1
        if (in.size() < 4) return partial();
        // Only the finals that are keys in CSI form too: CSI 1;2M would be
        // a mouse report, which takes the next three characters.
        if (std::string_view("ABCDFHPQRS").find(in[3]) != std::string_view::npos)
            return whole(4, std::string("\x1b[1;") + c + in[3]);
        if (in[3] >= 'A' && in[3] <= 'Z') return whole(4, "");
    }
    if (flavour.linux_keypad) {
        switch (c) {
        case 'l': return whole(3, "\x1bOk");  // grey +
        case 'S': return whole(3, "\x1bOm");  // grey -
        case 'R': return whole(3, "\x1bOj");  // grey *
        case 'Q': return whole(3, "\x1bOo");  // grey /
        case 'P': return whole(3, "");        // Num Lock, no key of its own
        default: break;
        }
    }
    // SS3 takes one byte of 40h-7Fh; before anything else it is Alt-O.
    if (in_range(c, 0x40, 0x7F)) return whole(3, std::string(in.substr(0, 3)));
    return whole(2, key_as_csi_u('O', true));
}

// DCS and OSC, the replies to queries: up to ST (or BEL after OSC), no key.
Rewrite rewrite_control_string(std::string_view in) {
    for (std::size_t i = 2; i < in.size(); ++i) {
        if (i == kMaxControlString) return given_up();
        if (in[i] == '\a' && in[1] == ']') return whole(i + 1, "");
        if (in[i] != kEsc) continue;
        if (i + 1 == in.size()) return partial();
        return whole(in[i + 1] == '\\' ? i + 2 : i, "");
    }
    return partial();
}

// One sequence at the start of `in` (in[0] is ESC).
Rewrite rewrite_one(std::string_view in, const KeyFlavour &flavour) {
    if (in.size() < 2) return partial();  // a lone Esc, or the start of a sequence
    switch (in[1]) {
    case '[': return rewrite_csi(in);
    case 'O': return rewrite_ss3(in, flavour);
    case 'P':
    case ']': return rewrite_control_string(in);
    case kEsc: {
        // Alt with a key that is itself a sequence.
        if (in.size() > 2 && in[2] == kEsc) return whole(1, key_as_csi_u(0x1B, false));
        Rewrite inner = rewrite_one(in.substr(1), flavour);
        if (inner.match != Match::whole) return inner;
        if (inner.replacement.empty()) return whole(inner.length + 1, "");
        return whole(inner.length + 1, "\x1b" + inner.replacement);
    }
    default: {
        // Alt with one character; the input holds only whole characters.
        std::size_t length = 1 + utf8_length(static_cast<unsigned char>(in[1]));
        return whole(length, std::string(in.substr(0, length)));
    }
    }
}

}  // namespace

std::size_t whole_utf8(std::string_view in, bool final, std::string &out) {
    std::size_t i = 0;
    while (i < in.size()) {
        std::size_t length = utf8_length(static_cast<unsigned char>(in[i]));
        if (length == 0) {  // a stray byte: C1 controls included, none of them a key
            ++i;
            continue;
        }
        std::size_t have = 1;
        while (have < length && i + have < in.size() && in_range(in[i + have], 0x80, 0xBF)) ++have;
        if (have == length) {
            out.append(in.substr(i, length));
            i += length;
        } else if (i + have == in.size() && !final) {
            return i;
        } else {
            i += have;  // a broken character: nothing of it is a key
        }
    }
    return i;
}

std::size_t rewrite_key_bytes(std::string_view in, bool final, const KeyFlavour &flavour,
                              std::string &out) {
    std::size_t i = 0;
    while (i < in.size()) {
        if (in[i] != kEsc) {
            out += in[i++];
            continue;
        }
        Rewrite r = rewrite_one(in.substr(i), flavour);
        if (r.match == Match::whole) {
            out += r.replacement;
            i += r.length;
        } else if (r.match == Match::partial && !final) {
            return i;
        } else {
            auto [length, key] = give_up(in.substr(i));
            out += key;
            i += length;
        }
    }
    return i;
}

namespace {

void discard_output(TickitTerm *, const char *, size_t, void *) {}

int key_event(TickitTerm *, TickitEventFlags flags, void *info, void *user) {
    if (!(flags & TICKIT_EV_FIRE)) return 0;
    auto *k = static_cast<TickitKeyEventInfo *>(info);
    static_cast<KeyDecoder *>(user)->on_key_event(k->type, k->mod, k->str);
    return 1;
}

// libtermkey holds 256 bytes and silently refuses what does not fit; what
// it is given here is whole sequences, so pieces of this size always fit.
constexpr std::size_t kPushPiece = 128;

}  // namespace

KeyDecoder::KeyDecoder(const KeyFlavour &flavour) : flavour_(flavour) {
    TickitTermBuilder builder{};
    builder.termtype = kDecoderTermType;
    builder.open = TickitTermBuilder::TICKIT_NO_OPEN;
    builder.output_func = discard_output;
    tt_ = tickit_term_build(&builder);
    if (!tt_) throw std::runtime_error("libtickit cannot make a key decoder");
    tickit_term_set_utf8(tt_, true);
    tickit_term_bind_event(tt_, TICKIT_TERM_ON_KEY, TickitBindFlags(0), key_event, this);
}

KeyDecoder::~KeyDecoder() { tickit_term_unref(tt_); }

void KeyDecoder::push(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += kPushPiece) {
        std::string_view piece = bytes.substr(at, kPushPiece);
        tickit_term_input_push_bytes(tt_, piece.data(), piece.size());
    }
}

void KeyDecoder::rewrite(bool final) {
    std::string out;
    held_.erase(0, rewrite_key_bytes(held_, final, flavour_, out));
    push(out);
}

void KeyDecoder::feed(const char *bytes, std::size_t length) {
    unfinished_char_.append(bytes, length);
    unfinished_char_.erase(0, whole_utf8(unfinished_char_, false, held_));
    rewrite(false);
    if (!held_.empty() || !unfinished_char_.empty()) held_since_ = std::chrono::steady_clock::now();
}

int KeyDecoder::check_timeout() {
    int wait = -1;
    if (!held_.empty() || !unfinished_char_.empty()) {
        auto waited = std::chrono::steady_clock::now() - held_since_;
        auto limit = std::chrono::milliseconds(kEscapeWaitMs);
        if (waited >= limit) {
            finish();
        } else {
            wait = static_cast<int>(
                std::chrono::ceil<std::chrono::milliseconds>(limit - waited).count());
        }
    }
    int decoder_wait = tickit_term_input_check_timeout_msec(tt_);
    if (decoder_wait >= 0 && (wait < 0 || decoder_wait < wait)) wait = decoder_wait;
    return wait;
}

void KeyDecoder::finish() {
    whole_utf8(unfinished_char_, true, held_);
    unfinished_char_.clear();
    rewrite(true);
}

std::vector<uint16_t> KeyDecoder::take_keys() {
    std::vector<uint16_t> keys;
    keys.swap(keys_);
    return keys;
}

void KeyDecoder::on_key_event(int type, int mod, const char *name) {
    if (uint16_t code = bios_code_for_key(type, mod, name ? name : "", flavour_))
        keys_.push_back(code);
}

}  // namespace pc
