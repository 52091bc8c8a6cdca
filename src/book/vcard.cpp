#include "book/vcard.h"

#include <strings.h>

#include <climits>

#include "book/chunks.h"
#include "book/text.h"

namespace book {
namespace {

// One unfolded content line, where it started.
struct ContentLine {
    std::string text;
    int line;
    size_t offset;
};

// Physical lines end at CR LF, LF or CR; one that starts with a blank or a tab
// continues the line before it, without that first character. Each content
// line is handed over once the physical line after it has been read.
class Unfolder {
public:
    explicit Unfolder(Chunks &input) : input_(input) { input_.SkipByteOrderMark(); }

    // The next content line; false at the end of the input, or with the
    // error for bytes that are not UTF-8.
    bool Next(ContentLine &out, InputError &error) {
        for (;;) {
            std::string_view piece;
            size_t offset = 0;
            if (!Physical(piece, offset, error)) {
                if (!error.message.empty()) return false;
                if (!pending_) return false;
                out = std::move(held_);
                pending_ = false;
                return true;
            }
            if (pending_ && !piece.empty() && (piece[0] == ' ' || piece[0] == '\t')) {
                held_.text.append(piece.substr(1));
                continue;
            }
            bool had = pending_;
            if (had) out = std::move(held_);
            held_.text.assign(piece);
            held_.line = line_;
            held_.offset = offset;
            pending_ = true;
            if (had) return true;
        }
    }

private:
    // One physical line, without its line break; false at the end.
    bool Physical(std::string_view &piece, size_t &offset, InputError &error) {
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
            size_t bad = FindInvalidUtf8(text.substr(0, end));
            if (bad != std::string_view::npos) {
                error = {input_.base() + bad, "line " + std::to_string(line_), "not UTF-8"};
                return false;
            }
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
    std::string line_text_;
    int line_ = 1;
    bool counted_ = false;  // the last line read ended with a break
};

struct Property {
    std::string name;    // upper case, without its group
    std::string params;  // the parameters as they stand, upper case
    std::string value;
};

// Splits "group.NAME;PARAM=x:value"; false when there is no colon.
bool Parse(const std::string &line, Property &p) {
    size_t i = 0;
    while (i < line.size() && line[i] != ';' && line[i] != ':') ++i;
    if (i >= line.size()) return false;
    std::string name = line.substr(0, i);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(0, dot + 1);
    for (char &c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    size_t params_start = i;
    bool quoted = false;
    while (i < line.size() && (quoted || line[i] != ':')) {
        if (line[i] == '"') quoted = !quoted;
        ++i;
    }
    if (i >= line.size()) return false;
    p.name = name;
    p.params = line.substr(params_start, i - params_start);
    for (char &c : p.params) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    p.value = line.substr(i + 1);
    return true;
}

// The preference of a property: PREF=n (1 is the most preferred, 100 the
// least), TYPE=pref as 1, none after all of them.
constexpr int kNoPreference = 101;

int Preference(const std::string &params) {
    size_t at = params.find("PREF=");
    if (at != std::string::npos && at > 0 && (params[at - 1] == ';')) {
        int n = 0;
        size_t k = at + 5;
        while (k < params.size() && params[k] >= '0' && params[k] <= '9' && n < kNoPreference) n = n * 10 + (params[k++] - '0');
        return n;
    }
    for (size_t k = params.find("PREF"); k != std::string::npos; k = params.find("PREF", k + 1)) {
        bool starts = k > 0 && (params[k - 1] == '=' || params[k - 1] == ',');
        bool ends = k + 4 == params.size() || params[k + 4] == ',' || params[k + 4] == ';' || params[k + 4] == '"';
        if (starts && ends) return 1;
    }
    return kNoPreference;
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

std::string Joined(const std::vector<std::string> &parts, const char *with) {
    std::string out;
    for (const std::string &p : parts) {
        if (p.empty()) continue;
        if (!out.empty()) out += with;
        out += p;
    }
    return out;
}

void TakeAddress(Entry &e, const std::string &value) {
    std::vector<std::string> c = Components(value);
    c.resize(7);
    // The street values, then the extended address and the post office box,
    // each line of each of them, as the two address lines.
    std::vector<std::string> street;
    for (const std::string &v : Unescape(c[2], ','))
        for (std::string_view line : SplitLines(v)) street.emplace_back(line);
    for (int k : {1, 0})
        for (const std::string &v : Unescape(c[static_cast<size_t>(k)], ','))
            for (std::string_view line : SplitLines(v))
                if (!line.empty()) street.emplace_back(line);
    e.address1 = street.empty() ? std::string() : street[0];
    e.address2.clear();
    for (size_t k = 1; k < street.size(); ++k) {
        if (k > 1) e.address2 += ", ";
        e.address2 += street[k];
    }
    std::string region = Joined({Joined(Unescape(c[4], ','), ", "), Joined(Unescape(c[5], ','), ", ")}, " ");
    e.csz = Joined({Joined(Unescape(c[3], ','), ", "), region, Joined(Unescape(c[6], ','), ", ")}, ", ");
}

std::string Phone(const Property &p) {
    bool uri = p.params.find("VALUE=URI") != std::string::npos;
    bool text = p.params.find("VALUE=TEXT") != std::string::npos;
    std::string_view v = p.value;
    if (!text && v.size() >= 4 && strncasecmp(v.data(), "tel:", 4) == 0) {
        uri = true;
        v.remove_prefix(4);
    }
    return uri ? std::string(v) : Unescape(v, 0)[0];
}

bool Fail(InputError &error, const ContentLine &at, std::string message) {
    error = {at.offset, "line " + std::to_string(at.line), std::move(message)};
    return false;
}

}  // namespace

bool ReadVcards(std::string_view text, std::vector<Entry> &entries, InputError &error) {
    entries.clear();
    return ReadVcards(text, [&](Entry &e) { entries.push_back(std::move(e)); }, error);
}

bool ReadVcards(std::string_view text, const EntrySink &take, InputError &error) {
    Chunks whole(text);
    return ReadVcards(whole, take, error);
}

bool ReadVcards(Chunks &input, const EntrySink &take, InputError &error) {
    error = InputError{};
    bool inside = false;
    bool version = false;
    int cards = 0;
    int name_pref = INT_MAX, adr_pref = INT_MAX, tel_pref = INT_MAX;
    int addresses = 0, phones = 0;
    Unfolder lines(input);
    ContentLine cl, begin_line;
    Entry e;
    while (lines.Next(cl, error)) {
        if (cl.text.find_first_not_of(" \t") == std::string::npos) continue;
        Property p;
        if (!Parse(cl.text, p)) return Fail(error, cl, "a content line without a colon");
        bool card_mark = strcasecmp(p.value.c_str(), "VCARD") == 0;
        if (!inside) {
            if (p.name != "BEGIN" || !card_mark) return Fail(error, cl, p.name + " outside a card");
            inside = true;
            version = false;
            begin_line = {std::string(), cl.line, cl.offset};
            ++cards;
            e = Entry{};
            e.where = "card " + std::to_string(cards) + " (line " + std::to_string(cl.line) + ")";
            name_pref = adr_pref = tel_pref = INT_MAX;
            addresses = phones = 0;
            continue;
        }
        if (p.name == "BEGIN") return Fail(error, cl, "a card inside a card");
        if (p.name == "END") {
            if (!card_mark) return Fail(error, cl, "END:" + p.value + " inside a card");
            if (!version) return Fail(error, begin_line, e.where + " has no VERSION");
            e.left_out = (addresses > 1 ? addresses - 1 : 0) + (phones > 1 ? phones - 1 : 0);
            take(e);
            inside = false;
            continue;
        }
        if (p.name == "VERSION") {
            if (p.value != "4.0" && p.value != "3.0")
                return Fail(error, cl, "vCard version " + p.value + " is not read (only 4.0 and 3.0)");
            version = true;
        } else if (p.name == "FN") {
            int pref = Preference(p.params);
            if (pref < name_pref) e.name = Unescape(p.value, 0)[0], name_pref = pref;
        } else if (p.name == "ADR") {
            ++addresses;
            int pref = Preference(p.params);
            if (pref < adr_pref) TakeAddress(e, p.value), adr_pref = pref;
        } else if (p.name == "TEL") {
            ++phones;
            int pref = Preference(p.params);
            if (pref < tel_pref) e.phone = Phone(p), tel_pref = pref;
        } else if (p.name == "NOTE") {
            std::string note = Unescape(p.value, 0)[0];
            for (std::string_view line : SplitLines(note)) e.notes.emplace_back(line);
        }
    }
    if (!error.message.empty()) return false;
    if (inside) return Fail(error, begin_line, e.where + " has no END:VCARD");
    return true;
}

namespace {

std::string Escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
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

void AppendVcard(std::string &out, const Entry &e) {
    out += "BEGIN:VCARD\r\nVERSION:4.0\r\n";
    AppendLine(out, "FN:" + Escaped(e.name));
    if (!e.address1.empty() || !e.address2.empty() || !e.csz.empty()) {
        std::string street = Escaped(e.address1);
        if (!e.address2.empty()) street += "," + Escaped(e.address2);
        AppendLine(out, "ADR:;;" + street + ";" + Escaped(e.csz) + ";;;");
    }
    if (!e.phone.empty()) AppendLine(out, "TEL;VALUE=text:" + Escaped(e.phone));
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
