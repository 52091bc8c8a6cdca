#include "book/convert.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "book/text.h"
#include "records/format.h"

namespace book {

namespace {

// The program stores a field the entry screen never visited as blanks; other
// address books would take those for text, so they go out as nothing.
std::string FieldText(const char *field, int size) {
    std::string text = FieldToUtf8(field, size);
    if (text.find_first_not_of(' ') == std::string::npos) text.clear();
    return text;
}

}  // namespace

Entry RecordEntry(const DATAREC &r) {
    Entry e;
    e.name = FieldText(r.name, NAME_SIZE);
    e.address1 = FieldText(r.address1, NAME_SIZE);
    e.address2 = FieldText(r.address2, NAME_SIZE);
    e.csz = FieldText(r.csz, NAME_SIZE);
    e.phone = FieldText(r.phone, NAME_SIZE);
    for (const auto &line : r.notes) e.notes.push_back(FieldText(line, NOTE_SIZE));
    while (!e.notes.empty() && e.notes.back().empty()) e.notes.pop_back();
    return e;
}

std::vector<std::string> RecordRow(const DATAREC &r) {
    Entry e = RecordEntry(r);
    std::vector<std::string> row = {e.name, e.address1, e.address2, e.csz, e.phone};
    e.notes.resize(5);
    row.insert(row.end(), e.notes.begin(), e.notes.end());
    return row;
}

std::string RecordUids::Next(const DATAREC &r) {
    // FNV-1a, twice with other bases, over the record and its count.
    const auto *bytes = reinterpret_cast<const unsigned char *>(&r);
    std::string key(reinterpret_cast<const char *>(bytes), sizeof r);
    int nth = seen_[key]++;
    uint64_t h[2] = {14695981039346656037ull, 0x6c62272e07bb0142ull};
    for (uint64_t &v : h) {
        for (size_t k = 0; k < sizeof r; ++k) v = (v ^ bytes[k]) * 1099511628211ull;
        for (int shift = 0; shift < 32; shift += 8) v = (v ^ ((static_cast<unsigned>(nth) >> shift) & 0xFF)) * 1099511628211ull;
    }
    h[0] = (h[0] & ~0xF000ull) | 0x8000ull;                          // version 8
    h[1] = (h[1] & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;   // the RFC 9562 variant
    char text[37];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(h[0] >> 32),
                  static_cast<unsigned>((h[0] >> 16) & 0xFFFF), static_cast<unsigned>(h[0] & 0xFFFF),
                  static_cast<unsigned>(h[1] >> 48), static_cast<unsigned long long>(h[1] & 0xFFFFFFFFFFFFull));
    return text;
}

namespace {

constexpr int kLineWidth = NOTE_SIZE - 1;

// The note lines as they fill the record's lines: each that fits as it stands,
// a longer one broken at its last blank within the width (the blanks at the
// break dropped), or cut at the width when a word is longer.
std::vector<std::string> LayOut(const std::vector<std::string> &lines) {
    std::vector<std::string> out;
    for (const std::string &whole : lines) {
        std::string_view rest = whole;
        while (rest.size() > static_cast<size_t>(kLineWidth)) {
            size_t cut = rest.substr(0, kLineWidth + 1).find_last_of(' ');
            size_t end = cut;
            while (end != std::string_view::npos && end > 0 && rest[end - 1] == ' ') --end;
            if (cut == std::string_view::npos || end == 0) {
                out.emplace_back(rest.substr(0, kLineWidth));
                rest.remove_prefix(kLineWidth);
                continue;
            }
            out.emplace_back(rest.substr(0, end));
            rest.remove_prefix(cut + 1);
            while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
        }
        out.emplace_back(rest);
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

struct Field {
    const char *label;
    const std::string Entry::*text;
    char *(*place)(DATAREC &);
};

const Field kFields[] = {
    {"name", &Entry::name, [](DATAREC &r) { return r.name; }},
    {"address1", &Entry::address1, [](DATAREC &r) { return r.address1; }},
    {"address2", &Entry::address2, [](DATAREC &r) { return r.address2; }},
    {"csz", &Entry::csz, [](DATAREC &r) { return r.csz; }},
    {"phone", &Entry::phone, [](DATAREC &r) { return r.phone; }},
};

// A one-line field's text: its line breaks as blanks, into code page 437.
void OneLine(std::string &out, const std::string &utf8, int &missing) {
    out.clear();
    if (!HasLineBreak(utf8))
        AppendCp437(out, utf8, missing);
    else
        AppendCp437(out, JoinLines(utf8), missing);
}

}  // namespace

Conversion EntriesToRecords(const std::vector<Entry> &entries) {
    Converter converter;
    for (const Entry &e : entries) converter.Add(e);
    return std::move(converter.result());
}

// Room for a full book from the start: pages not used are never touched, and
// the records are not moved as the vector grows.
Converter::Converter() { c_.records.reserve(MAX_RECORDS + 1); }

void Converter::Add(const Entry &e) {
    if (e.unreadable) {
        ++c_.refused;
        return;
    }
    int missing = 0;
    int ignored = 0;
    OneLine(text_, e.name, ignored);
    if (text_.find_first_not_of(' ') == std::string::npos) {
        c_.warnings.push_back(e.where + ": no name; the entry is refused");
        ++c_.refused;
        return;
    }
    auto who = [&] { return e.where + " (" + e.name + ")"; };
    DATAREC &r = c_.records.emplace_back();
    std::memset(&r, 0, sizeof r);
    for (const Field &f : kFields) {
        OneLine(text_, e.*f.text, missing);
        if (text_.size() > static_cast<size_t>(NAME_SIZE - 1)) {
            c_.warnings.push_back(who() + ": " + f.label + " cut to " + std::to_string(NAME_SIZE - 1) +
                                 " characters");
            text_.resize(NAME_SIZE - 1);
        }
        std::memcpy(f.place(r), text_.data(), text_.size());
    }
    // The lines into code page 437, into strings kept from entry to entry.
    size_t count = 0;
    auto next_line = [&]() -> std::string & {
        if (count == lines_.size()) lines_.emplace_back();
        std::string &line = lines_[count++];
        line.clear();
        return line;
    };
    for (const std::string &note : e.notes) {
        if (!HasLineBreak(note)) {
            AppendCp437(next_line(), note, missing);
            continue;
        }
        for (std::string_view line : SplitLines(note)) AppendCp437(next_line(), line, missing);
    }
    while (count > 0 && lines_[count - 1].empty()) --count;
    bool fit = count <= 5;
    for (size_t k = 0; k < count && fit; ++k) fit = lines_[k].size() <= static_cast<size_t>(kLineWidth);
    if (fit) {
        for (size_t k = 0; k < count; ++k) std::memcpy(r.notes[k], lines_[k].data(), lines_[k].size());
    } else {
        std::vector<std::string> laid = LayOut({lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(count)});
        if (laid.size() > 5) {
            c_.warnings.push_back(who() + ": notes cut to five lines of " + std::to_string(kLineWidth) +
                                 " characters");
            laid.resize(5);
        }
        for (size_t k = 0; k < laid.size(); ++k) std::memcpy(r.notes[k], laid[k].data(), laid[k].size());
    }
    if (e.left_out > 0)
        c_.warnings.push_back(who() + ": " + std::to_string(e.left_out) +
                             (e.left_out == 1 ? " more phone number or address" : " more phone numbers or addresses") +
                             " not imported");
    if (missing > 0) {
        c_.missing += missing;
        ++c_.missing_entries;
    }
}

}  // namespace book
