#include "book/vcard.h"

#include <strings.h>

#include <climits>

#include "book/chunks.h"
#include "book/fields.h"
#include "book/text.h"

namespace book {
namespace {

// One unfolded content line, where it started.
struct ContentLine {
    std::string text;
    int line = 0;
    size_t offset = 0;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Upper(std::string s) {
    for (char &c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return s;
}

std::string TrimBlanks(const std::string &s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Whether a content line's parameters (before its first colon) say
// quoted-printable: then a value ending in '=' goes on at the next line.
bool SaysQuotedPrintable(std::string_view line) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    std::string head = Upper(std::string(line.substr(0, colon)));
    return head.find("QUOTED-PRINTABLE") != std::string::npos;
}

// Physical lines end at CR LF, LF or CR. One that starts with a blank or a
// tab continues the line before it: without that character in 3.0 and 4.0,
// with it in a 2.1 card (where folding only adds the line break). A
// quoted-printable value that ends in '=' continues at the next line,
// whatever it starts with. Each content line is handed over once the
// physical line after it has been read.
class Unfolder {
public:
    explicit Unfolder(Chunks &input) : input_(input) { input_.SkipByteOrderMark(); }

    // The next content line; false at the end of the input.
    bool Next(ContentLine &out) {
        for (;;) {
            std::string_view piece;
            size_t offset = 0;
            if (!Physical(piece, offset)) {
                if (!pending_) return false;
                Hand(out);
                return true;
            }
            if (pending_ && soft_ && !held_.text.empty() && held_.text.back() == '=') {
                held_.text.pop_back();
                held_.text.append(piece);
                continue;
            }
            if (pending_ && !piece.empty() && IsBlank(piece[0])) {
                held_.text.append(keep_blank_ ? piece : piece.substr(1));
                continue;
            }
            bool had = pending_;
            if (had) Hand(out);
            held_.text.assign(piece);
            held_.line = line_;
            held_.offset = offset;
            soft_ = SaysQuotedPrintable(piece);
            pending_ = true;
            if (had) return true;
        }
    }

private:
    void Hand(ContentLine &out) {
        out = std::move(held_);
        pending_ = false;
        std::string upper = Upper(TrimBlanks(out.text));
        if (upper == "BEGIN:VCARD") keep_blank_ = false;
        if (upper == "VERSION:2.1") keep_blank_ = true;
    }

    // One physical line, without its line break; false at the end.
    bool Physical(std::string_view &piece, size_t &offset) {
        if (counted_) ++line_;
        counted_ = false;
        for (;;) {
            std::string_view text = input_.text();
            size_t end = 0;
            while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
            // A line is whole at its break, a CR once the byte after it is read.
            bool whole = end + 1 < text.size() || (end < text.size() && text[end] == '\n');
            if (!whole && !input_.at_end()) {
                input_.more();  // moves what is unused to the front: look again
                continue;
            }
            if (text.empty()) return false;
            offset = input_.base();
            size_t next = end;
            if (end < text.size()) next += text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
            line_text_.assign(text.substr(0, end));
            piece = line_text_;
            input_.use(next);
            counted_ = next > end;
            return true;
        }
    }

    Chunks &input_;
    ContentLine held_;
    bool pending_ = false;
    bool soft_ = false;        // the held line is quoted-printable
    bool keep_blank_ = false;  // inside a 2.1 card
    std::string line_text_;
    int line_ = 1;
    bool counted_ = false;  // the last line read ended with a break
};

struct Param {
    std::string name;                 // upper case
    std::vector<std::string> values;  // upper case, without quotes
};

struct Property {
    std::string name;  // upper case, without its group
    std::vector<Param> params;
    std::string value;

    const std::string *Get(const char *param) const {
        for (const Param &p : params)
            if (p.name == param && !p.values.empty()) return &p.values[0];
        return nullptr;
    }
    bool Has(const char *param, const char *value) const {
        for (const Param &p : params)
            if (p.name == param)
                for (const std::string &v : p.values)
                    if (v == value) return true;
        return false;
    }
};

// Splits a parameter list's values at commas outside quotes, quotes dropped.
std::vector<std::string> ParamValues(std::string_view text) {
    std::vector<std::string> values(1);
    bool quoted = false;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        else if (c == ',' && !quoted) values.emplace_back();
        else values.back() += c;
    }
    for (std::string &v : values) v = Upper(TrimBlanks(v));
    return values;
}

// A 2.1 parameter given by its value alone: an encoding, or else a type.
const char *BareParamName(const std::string &value) {
    for (const char *e : {"QUOTED-PRINTABLE", "BASE64", "B", "8BIT", "7BIT"})
        if (value == e) return "ENCODING";
    return "TYPE";
}

// Splits "group.NAME;PARAM=x;BARE:value"; false when there is no colon.
bool Parse(const std::string &line, Property &p) {
    size_t i = 0;
    while (i < line.size() && line[i] != ';' && line[i] != ':') ++i;
    if (i >= line.size()) return false;
    std::string name = line.substr(0, i);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(0, dot + 1);
    p.name = Upper(TrimBlanks(name));
    p.params.clear();
    while (i < line.size() && line[i] == ';') {
        size_t start = ++i;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ';' && line[i] != ':'))) {
            if (line[i] == '"') quoted = !quoted;
            ++i;
        }
        std::string_view param(line.data() + start, i - start);
        size_t equals = param.find('=');
        Param parsed;
        if (equals == std::string_view::npos) {
            parsed.values = ParamValues(param);
            if (parsed.values[0].empty()) continue;
            parsed.name = BareParamName(parsed.values[0]);
        } else {
            parsed.name = Upper(TrimBlanks(std::string(param.substr(0, equals))));
            parsed.values = ParamValues(param.substr(equals + 1));
        }
        p.params.push_back(std::move(parsed));
    }
    if (i >= line.size()) return false;
    p.value = line.substr(i + 1);
    return true;
}

// The preference of a property: PREF=n (1 is the most preferred, 100 the
// least), a pref type (3.0's TYPE=pref, 2.1's bare PREF) as 1, none after
// all of them.
constexpr int kNoPreference = 101;

int Preference(const Property &p) {
    if (const std::string *n = p.Get("PREF")) {
        int value = 0;
        for (char c : *n) {
            if (c < '0' || c > '9' || value >= kNoPreference) break;
            value = value * 10 + (c - '0');
        }
        return value;
    }
    return p.Has("TYPE", "PREF") ? 1 : kNoPreference;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Quoted-printable (RFC 2045): =XX is the byte XX; a '=' that starts no such
// pair stays, but for one at the end, a soft line break with nothing after.
std::string FromQuotedPrintable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else if (!(text[i] == '=' && i + 1 == text.size())) {
            out += text[i];
        }
    }
    return out;
}

// Base64 (RFC 4648), blanks between the characters passed over; false for
// any other character.
bool FromBase64(std::string_view text, std::string &out) {
    out.clear();
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else if (c == '=') break;
        else if (IsBlank(c)) continue;
        else return false;
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return true;
}

// The value of a property as UTF-8 text: its encoding undone, then its
// CHARSET (UTF-8 when none is named). False with why not.
bool Decoded(const Property &p, std::string &out, std::string &why) {
    const std::string *encoding = p.Get("ENCODING");
    std::string bytes;
    if (encoding && *encoding == "QUOTED-PRINTABLE") {
        bytes = FromQuotedPrintable(p.value);
    } else if (encoding && (*encoding == "B" || *encoding == "BASE64")) {
        if (!FromBase64(p.value, bytes)) {
            why = "a base64 value that is not base64";
            return false;
        }
    } else {
        bytes = p.value;
    }
    const std::string *charset = p.Get("CHARSET");
    if (CharsetToUtf8(bytes, charset ? *charset : "UTF-8", out)) {
        // A decoded value may hold CR LF or CR (=0D=0A): each as one LF.
        if (out.find('\r') != std::string::npos) {
            std::string lf;
            for (size_t i = 0; i < out.size(); ++i) {
                if (out[i] != '\r') lf += out[i];
                else if (i + 1 >= out.size() || out[i + 1] != '\n') lf += '\n';
            }
            out = std::move(lf);
        }
        return true;
    }
    why = charset ? "not text in " + *charset : "not UTF-8, and no CHARSET names its character set";
    return false;
}

// Text with its escapes undone; `separator` (';' or ',') splits it where it
// stands unescaped, when given.
std::vector<std::string> Unescape(std::string_view value, char separator) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            char e = value[++i];
            parts.back() += e == 'n' || e == 'N' ? '\n' : e;
        } else if (separator && c == separator) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// Components of a compound value, split at unescaped semicolons, each kept
// escaped so that its own list can still be split at commas.
std::vector<std::string> Components(std::string_view value) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            parts.back() += value[i];
            parts.back() += value[++i];
        } else if (value[i] == ';') {
            parts.emplace_back();
        } else {
            parts.back() += value[i];
        }
    }
    return parts;
}

// A component's list values (2.1 has no lists: its commas are text).
std::vector<std::string> ListValues(const std::string &component, bool lists) {
    return Unescape(component, lists ? ',' : 0);
}

void TakeAddress(Entry &e, const std::string &value, bool lists) {
    std::vector<std::string> c = Components(value);
    c.resize(7);
    // The street values, then the extended address and the post office box,
    // each line of each of them, as the two address lines.
    std::vector<std::string> street;
    for (const std::string &v : ListValues(c[2], lists))
        for (std::string_view line : SplitLines(v)) street.emplace_back(line);
    for (int k : {1, 0})
        for (const std::string &v : ListValues(c[static_cast<size_t>(k)], lists))
            for (std::string_view line : SplitLines(v))
                if (!line.empty()) street.emplace_back(line);
    TakeStreet(e, street);
    auto joined = [&](size_t k) { return JoinNonEmpty(ListValues(c[k], lists), ", "); };
    e.csz = CityLine(joined(3), joined(4), joined(5), joined(6));
}

std::string NameFromN(const std::string &value, bool lists) {
    std::vector<std::string> c = Components(value);
    c.resize(5);
    auto joined = [&](size_t k) { return JoinNonEmpty(ListValues(c[k], lists), " "); };
    return NameFromParts(joined(3), joined(1), joined(2), joined(0), joined(4));
}

std::string Phone(const Property &p, const std::string &value) {
    bool uri = p.Has("VALUE", "URI");
    bool text = p.Has("VALUE", "TEXT");
    std::string_view v = value;
    if (!text && v.size() >= 4 && strncasecmp(v.data(), "tel:", 4) == 0) {
        uri = true;
        v.remove_prefix(4);
    }
    return text && !uri ? Unescape(v, 0)[0] : std::string(v);
}

// A card's lines from BEGIN:VCARD to END:VCARD, and how messages name it.
struct Card {
    std::vector<ContentLine> lines;
    std::string where;
    bool has_end = false;
};

// What the reader says as it goes, and remembers across cards.
struct Notes {
    std::vector<std::string> &warnings;
    int without_version = 0;  // after the first, which is named

    void Skip(const Card &card, const ContentLine *at, const std::string &why) {
        warnings.push_back(card.where + ": " + (at ? "line " + std::to_string(at->line) + ": " : "") + why +
                           "; the card is skipped");
    }
};

// The entry of one card; false (with a warning) for a card that cannot be read.
bool ReadCard(const Card &card, Entry &e, Notes &notes) {
    if (!card.has_end) {
        notes.Skip(card, nullptr, "no END:VCARD");
        return false;
    }
    std::vector<Property> props;
    std::vector<const ContentLine *> at;  // each property's line
    props.reserve(card.lines.size());
    std::string version;
    bool base64_before = false;
    for (const ContentLine &cl : card.lines) {
        if (cl.text.find_first_not_of(" \t") == std::string::npos) continue;
        Property p;
        if (!Parse(cl.text, p)) {
            // 2.1 writers go on with a base64 value on lines of their own.
            if (base64_before) continue;
            notes.Skip(card, &cl, "a content line without a colon");
            return false;
        }
        const std::string *encoding = p.Get("ENCODING");
        base64_before = encoding && (*encoding == "B" || *encoding == "BASE64");
        if (p.name == "VERSION" && version.empty()) version = TrimBlanks(p.value);
        props.push_back(std::move(p));
        at.push_back(&cl);
    }
    if (version.empty()) {
        if (notes.without_version++ == 0) notes.warnings.push_back(card.where + ": no VERSION; read as 3.0");
        version = "3.0";
    } else if (version != "2.1" && version != "3.0" && version != "4.0") {
        notes.Skip(card, nullptr, "vCard version " + version + " is not read (2.1, 3.0 and 4.0 are)");
        return false;
    }
    const bool lists = version != "2.1";
    int name_pref = INT_MAX, adr_pref = INT_MAX, tel_pref = INT_MAX;
    int addresses = 0, phones = 0;
    std::string n_value, url_phone;
    bool has_n = false;
    std::string value, why;
    for (size_t k = 0; k < props.size(); ++k) {
        const Property &p = props[k];
        static const char *const kTaken[] = {"FN", "N", "ADR", "TEL", "NOTE", "URL"};
        bool taken = false;
        for (const char *name : kTaken) taken = taken || p.name == name;
        if (!taken) continue;
        if (!Decoded(p, value, why)) {
            notes.Skip(card, at[k], p.name + " is " + why);
            return false;
        }
        if (p.name == "FN") {
            int pref = Preference(p);
            if (pref < name_pref) e.name = Unescape(value, 0)[0], name_pref = pref;
        } else if (p.name == "N") {
            if (!has_n) n_value = value, has_n = true;
        } else if (p.name == "ADR") {
            ++addresses;
            int pref = Preference(p);
            if (pref < adr_pref) TakeAddress(e, value, lists), adr_pref = pref;
        } else if (p.name == "TEL") {
            ++phones;
            int pref = Preference(p);
            if (pref < tel_pref) e.phone = Phone(p, value), tel_pref = pref;
        } else if (p.name == "NOTE") {
            std::string note = Unescape(value, 0)[0];
            for (std::string_view line : SplitLines(note)) e.notes.emplace_back(line);
        } else if (url_phone.empty()) {
            UrlAsPhone(TrimBlanks(value), url_phone);
        }
    }
    if (e.name.find_first_not_of(" \t") == std::string::npos && has_n) {
        e.name = NameFromN(n_value, lists);
        if (!e.name.empty()) notes.warnings.push_back(card.where + ": no FN; the name is taken from N");
    }
    if (phones == 0) e.phone = url_phone;
    e.left_out = (addresses > 1 ? addresses - 1 : 0) + (phones > 1 ? phones - 1 : 0);
    return true;
}

}  // namespace

bool ReadVcards(std::string_view text, std::vector<Entry> &entries, std::vector<std::string> &warnings,
                InputError &error) {
    entries.clear();
    return ReadVcards(text, [&](Entry &e) { entries.push_back(std::move(e)); }, warnings, error);
}

bool ReadVcards(std::string_view text, const EntrySink &take, std::vector<std::string> &warnings,
                InputError &error) {
    Chunks whole(text);
    return ReadVcards(whole, take, warnings, error);
}

bool ReadVcards(Chunks &input, const EntrySink &take, std::vector<std::string> &warnings, InputError &error) {
    error = InputError{};
    Notes notes{warnings};
    bool inside = false, outside_run = false;
    int cards = 0;
    ContentLine first_text;
    bool any_text = false;
    Unfolder lines(input);
    ContentLine cl;
    Card card;
    Entry e;
    auto finish = [&] {
        e = Entry{};
        e.where = card.where;
        if (!ReadCard(card, e, notes)) {
            e = Entry{};
            e.where = card.where;
            e.unreadable = true;
        }
        take(e);
        inside = false;
    };
    while (lines.Next(cl)) {
        if (cl.text.find_first_not_of(" \t") == std::string::npos) continue;
        if (!any_text) first_text = cl, any_text = true;
        // BEGIN and END are read by their names and values alone.
        Property p;
        bool parsed = Parse(cl.text, p);
        bool card_mark = parsed && strcasecmp(TrimBlanks(p.value).c_str(), "VCARD") == 0;
        if (card_mark && p.name == "BEGIN") {
            if (inside) finish();  // without its END
            inside = true;
            outside_run = false;
            ++cards;
            card.lines.clear();
            card.has_end = false;
            card.where = "card " + std::to_string(cards) + " (line " + std::to_string(cl.line) + ")";
            continue;
        }
        if (!inside) {
            if (!outside_run)
                warnings.push_back("line " + std::to_string(cl.line) + ": text outside a card is passed over");
            outside_run = true;
            continue;
        }
        if (card_mark && p.name == "END") {
            card.has_end = true;
            finish();
            continue;
        }
        card.lines.push_back(std::move(cl));
    }
    if (inside) finish();
    if (notes.without_version > 1) {
        int more = notes.without_version - 1;
        warnings.push_back(std::to_string(more) + (more == 1 ? " more card" : " more cards") +
                           " without VERSION " + (more == 1 ? "was" : "were") + " read as 3.0");
    }
    if (any_text && cards == 0) {
        error = {first_text.offset, "line " + std::to_string(first_text.line), "no BEGIN:VCARD: not a vCard file"};
        return false;
    }
    return true;
}

namespace {

std::string Escaped(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // CR LF, LF and CR alike are one line break.
        if (c == '\r') c = i + 1 < text.size() && text[i + 1] == '\n' ? text[++i] : '\n';
        switch (c) {
        case '\\': out += "\\\\"; break;
        case ',': out += "\\,"; break;
        case ';': out += "\\;"; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    return out;
}

// A content line folded to at most 75 octets a line, never inside a UTF-8
// sequence, continuation lines starting with a blank.
void AppendLine(std::string &out, const std::string &line) {
    size_t i = 0;
    size_t room = 75;
    while (line.size() - i > room) {
        size_t cut = i + room;
        while (cut > i && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        out.append(line, i, cut - i);
        out += "\r\n ";
        i = cut;
        room = 74;
    }
    out.append(line, i, std::string::npos);
    out += "\r\n";
}

}  // namespace

void AppendVcard(std::string &out, const Entry &e, VcardVersion version, const std::string &uid) {
    const bool v4 = version == VcardVersion::v4;
    out += v4 ? "BEGIN:VCARD\r\nVERSION:4.0\r\n" : "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    if (!uid.empty()) AppendLine(out, (v4 ? "UID:urn:uuid:" : "UID:") + uid);
    AppendLine(out, "FN:" + Escaped(e.name));
    // 3.0 requires N; it is written in 4.0 too, for the readers that sort by it.
    NameParts n = SplitName(e.name);
    AppendLine(out, "N:" + Escaped(n.family) + ";" + Escaped(n.given) + ";;;");
    if (!e.address1.empty() || !e.address2.empty() || !e.csz.empty()) {
        std::string street = Escaped(e.address1);
        if (!e.address2.empty()) street += "," + Escaped(e.address2);
        AppendLine(out, "ADR:;;" + street + ";" + Escaped(e.csz) + ";;;");
    }
    // A number as the plain phone-number value that every reader takes; a
    // host to dial as its URL, which phones would not dial as digits.
    std::string url;
    if (PhoneAsUrl(e.phone, url))
        AppendLine(out, "URL:" + url);
    // A field a reader would take for a URI or a second line (not from a
    // book, whose fields are one line each) as text.
    else if (HasLineBreak(e.phone) || (e.phone.size() >= 4 && strncasecmp(e.phone.c_str(), "tel:", 4) == 0))
        AppendLine(out, (v4 ? "TEL;TYPE=home;VALUE=text:" : "TEL;TYPE=HOME;VALUE=text:") + Escaped(e.phone));
    else if (!e.phone.empty())
        AppendLine(out, (v4 ? "TEL;TYPE=home:" : "TEL;TYPE=HOME:") + e.phone);
    size_t notes = e.notes.size();
    while (notes > 0 && e.notes[notes - 1].empty()) --notes;
    if (notes > 0) {
        std::string joined;
        for (size_t k = 0; k < notes; ++k) {
            if (k > 0) joined += '\n';
            joined += e.notes[k];
        }
        AppendLine(out, "NOTE:" + Escaped(joined));
    }
    out += "END:VCARD\r\n";
}

}  // namespace book
