#include "pc/host/tty_keys.h"

#include <tickit.h>
extern "C" {  // unibilium.h declares no C linkage of its own
#include <unibilium.h>
}

#include <cctype>
#include <cstring>
#include <stdexcept>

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
    // for Shift-F3 to Shift-F10.
    if (n >= 13 && n <= 20) {
        shift = true;
        n -= 10;
    } else if ((n == 11 || n == 12) && flavour.shifted_f11 && !shift) {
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

enum class Match { none, partial, whole };

struct Rewrite {
    Match match = Match::none;
    std::size_t length = 0;
    std::string replacement;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One sequence at the start of `in` (in[0] is ESC).
Rewrite rewrite_one(std::string_view in, const KeyFlavour &flavour) {
    Rewrite r;
    if (in.size() < 2) return r;  // a lone Esc is the decoder's to time out
    auto partial = [&] {
        r.match = Match::partial;
        return r;
    };
    auto whole = [&](std::size_t length, std::string replacement) {
        r.match = Match::whole;
        r.length = length;
        r.replacement = std::move(replacement);
        return r;
    };
    if (in[1] == '[') {
        if (in.size() < 3) return partial();
        char c = in[2];
        if (c == '[') {  // Linux console F1-F5
            if (in.size() < 4) return partial();
            static const char *const kLinuxF[] = {"\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS", "\x1b[15~"};
            if (in[3] >= 'A' && in[3] <= 'E') return whole(4, kLinuxF[in[3] - 'A']);
            return r;
        }
        if (c >= 'a' && c <= 'd')  // rxvt Shift+arrow
            return whole(3, std::string("\x1b[1;2") + static_cast<char>(c - 'a' + 'A'));
        if (is_digit(c)) {  // rxvt CSI n ^ (Ctrl), $ (Shift), @ (Ctrl+Shift)
            std::size_t j = 2;
            while (j < in.size() && is_digit(in[j])) ++j;
            if (j == in.size()) return partial();
            const char *mod = in[j] == '^' ? "5" : in[j] == '$' ? "2" : in[j] == '@' ? "6" : nullptr;
            if (!mod) return r;
            return whole(j + 1, "\x1b[" + std::string(in.substr(2, j - 2)) + ";" + mod + "~");
        }
        return r;
    }
    if (in[1] == 'O') {
        if (in.size() < 3) return partial();
        char c = in[2];
        if (c >= 'a' && c <= 'd')  // rxvt Ctrl+arrow
            return whole(3, std::string("\x1b[1;5") + static_cast<char>(c - 'a' + 'A'));
        if (is_digit(c)) {  // older xterm: ESC O 2 P for Shift-F1
            if (in.size() < 4) return partial();
            if (in[3] >= 'A' && in[3] <= 'Z')
                return whole(4, std::string("\x1b[1;") + c + in[3]);
            return r;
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
        return r;
    }
    return r;
}

}  // namespace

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
            out += in[i++];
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
    if (!bytes.empty()) tickit_term_input_push_bytes(tt_, bytes.data(), bytes.size());
}

void KeyDecoder::feed(const char *bytes, std::size_t length) {
    std::string in = std::move(held_);
    held_.clear();
    in.append(bytes, length);
    std::string out;
    std::size_t used = rewrite_key_bytes(in, false, flavour_, out);
    if (used < in.size()) {
        held_ = in.substr(used);
        held_since_ = std::chrono::steady_clock::now();
    }
    push(out);
}

int KeyDecoder::check_timeout() {
    int wait = -1;
    if (!held_.empty()) {
        auto waited = std::chrono::steady_clock::now() - held_since_;
        auto limit = std::chrono::milliseconds(kEscapeWaitMs);
        if (waited >= limit) {
            std::string out;
            rewrite_key_bytes(held_, true, flavour_, out);
            held_.clear();
            push(out);
        } else {
            wait = static_cast<int>(
                std::chrono::ceil<std::chrono::milliseconds>(limit - waited).count());
        }
    }
    int decoder_wait = tickit_term_input_check_timeout_msec(tt_);
    if (decoder_wait >= 0 && (wait < 0 || decoder_wait < wait)) wait = decoder_wait;
    return wait;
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
