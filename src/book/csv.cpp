#include "book/csv.h"

#include <cstring>
#include <strings.h>

#include "book/chunks.h"
#include "book/text.h"

namespace book {

const char *const kCsvColumns[10] = {"name",  "address1", "address2", "csz",   "phone",
                                     "note1", "note2",    "note3",    "note4", "note5"};

namespace {

constexpr const char *kNotClosed = "a quoted field is not closed";

bool LineBreakAt(std::string_view text, size_t i) { return text[i] == '\r' || text[i] == '\n'; }

// Steps over one line break at `i`; counts it.
size_t SkipLineBreak(std::string_view text, size_t i, int &line) {
    ++line;
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') return i + 2;
    return i + 1;
}

std::string Where(int line) { return "line " + std::to_string(line); }

bool Fail(InputError &error, size_t offset, int line, const char *message) {
    error.offset = offset;
    error.where = Where(line);
    error.message = message;
    return false;
}

int RowError(InputError &error, size_t offset, int line, const char *message) {
    Fail(error, offset, line, message);
    return -1;
}

std::string Trimmed(const std::string &s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

}  // namespace

namespace {

// Reads the row that starts at `i`, past any empty lines, into `row`, reusing
// its strings; 1 for a row, 0 at the end of the text, -1 with the error.
int NextRow(std::string_view text, size_t &i, int &line, CsvRow &row, InputError &error) {
    while (i < text.size() && LineBreakAt(text, i)) i = SkipLineBreak(text, i, line);  // empty lines
    if (i >= text.size()) return 0;
    row.line = line;
    row.offset = i;
    size_t used = 0;
    for (;;) {
        if (used == row.fields.size()) row.fields.emplace_back();
        std::string &field = row.fields[used++];
        field.clear();
        if (i < text.size() && text[i] == '"') {
            size_t open = i;
            int open_line = line;
            ++i;
            for (;;) {
                if (i >= text.size()) return RowError(error, open, open_line, kNotClosed);
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (LineBreakAt(text, i)) {
                    // Kept as it stands inside the quotes; only counted.
                    size_t next = SkipLineBreak(text, i, line);
                    field.append(text.substr(i, next - i));
                    i = next;
                    continue;
                }
                size_t run = i;
                while (run < text.size() && text[run] != '"' && !LineBreakAt(text, run)) ++run;
                field.append(text.substr(i, run - i));
                i = run;
            }
            if (i < text.size() && text[i] != ',' && !LineBreakAt(text, i))
                return RowError(error, i, line, "text after the closing quote of a field");
        } else {
            size_t start = i;
            while (i < text.size() && text[i] != ',' && !LineBreakAt(text, i)) {
                if (text[i] == '"') return RowError(error, i, line, "a quote inside a field that is not quoted");
                ++i;
            }
            field.assign(text.substr(start, i - start));
        }
        if (i < text.size() && text[i] == ',') {
            ++i;
            continue;
        }
        if (i < text.size()) i = SkipLineBreak(text, i, line);
        break;
    }
    row.fields.resize(used);
    return 1;
}

size_t Start(std::string_view text) { return text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0; }

}  // namespace

bool ReadCsv(std::string_view text, std::vector<CsvRow> &rows, InputError &error) {
    rows.clear();
    size_t i = Start(text);
    int line = 1;
    for (;;) {
        CsvRow row;
        int got = NextRow(text, i, line, row, error);
        if (got < 0) return false;
        if (got == 0) return true;
        rows.push_back(std::move(row));
    }
}

void AppendCsvRow(std::string &out, const std::vector<std::string> &fields) {
    for (size_t k = 0; k < fields.size(); ++k) {
        if (k > 0) out += ',';
        const std::string &f = fields[k];
        // A lone empty field is quoted, or the row would be an empty line; so
        // is one that starts with a byte order mark, which a reader would skip
        // at the start of the file.
        bool quote = (fields.size() == 1 && f.empty()) || f.rfind("\xEF\xBB\xBF", 0) == 0;
        for (char c : f) quote = quote || c == ',' || c == '"' || c == '\r' || c == '\n';
        if (!quote) {
            out += f;
            continue;
        }
        out += '"';
        for (char c : f) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    out += "\r\n";
}

bool CsvEntries(std::string_view text, std::vector<Entry> &entries, std::vector<std::string> &warnings,
                InputError &error) {
    entries.clear();
    return CsvEntries(text, [&](Entry &e) { entries.push_back(std::move(e)); }, warnings, error);
}

namespace {

// The rows of the input one at a time, read as far as each needs.
class RowReader {
public:
    explicit RowReader(Chunks &input) : input_(input) { input_.SkipByteOrderMark(); }

    // As NextRow, with offsets in the input; a row is only taken once the
    // bytes after it are read, so that a CR LF split between pieces is one
    // line break.
    int Next(CsvRow &row, InputError &failure) {
        for (;;) {
            InputError error;  // an attempt's, kept only when it stands
            std::string_view text = input_.text();
            size_t i = 0;
            int line = line_;
            int got = NextRow(text, i, line, row, error);
            bool short_of_text = got == 0 || (got > 0 && i >= text.size()) ||
                                 (got < 0 && error.message == kNotClosed);
            if (short_of_text && !input_.at_end()) {
                input_.more();  // moves what is unused to the front: parse again
                continue;
            }
            // Not UTF-8 anywhere in what the row took, empty lines before it included.
            size_t bad = FindInvalidUtf8(text.substr(0, got > 0 ? i : got == 0 ? text.size() : error.offset));
            if (bad != std::string_view::npos) {
                int at = line_;
                for (size_t k = 0; k < bad; ++k) at += text[k] == '\n';
                return RowError(failure, input_.base() + bad, at, "not UTF-8");
            }
            if (got < 0) {
                failure = error;
                failure.offset += input_.base();
                return -1;
            }
            if (got > 0) row.offset += input_.base();
            input_.use(i);
            line_ = line;
            return got;
        }
    }

private:
    Chunks &input_;
    int line_ = 1;
};

}  // namespace

bool CsvEntries(std::string_view text, const EntrySink &take, std::vector<std::string> &warnings,
                InputError &error) {
    Chunks whole(text);
    return CsvEntries(whole, take, warnings, error);
}

bool CsvEntries(Chunks &input, const EntrySink &take, std::vector<std::string> &warnings, InputError &error) {
    RowReader rows(input);
    CsvRow header;
    int got = rows.Next(header, error);
    if (got < 0) return false;
    if (got == 0) return Fail(error, 0, 1, "no header row naming the columns");
    // Which of the book's columns each CSV column is, or -1.
    std::vector<int> column(header.fields.size(), -1);
    bool seen[10] = {};
    for (size_t k = 0; k < header.fields.size(); ++k) {
        std::string label = Trimmed(header.fields[k]);
        for (int c = 0; c < 10; ++c) {
            if (strcasecmp(label.c_str(), kCsvColumns[c]) != 0) continue;
            if (seen[c]) {
                error = {header.offset, Where(header.line), "the column " + label + " is named twice"};
                return false;
            }
            seen[c] = true;
            column[k] = c;
        }
        if (column[k] < 0) warnings.push_back(Where(header.line) + ": the column \"" + label + "\" is not imported");
    }
    if (!seen[0]) return Fail(error, header.offset, header.line, "the header row names no name column");
    CsvRow row;
    Entry e;
    while ((got = rows.Next(row, error)) > 0) {
        if (row.fields.size() != header.fields.size()) {
            error = {row.offset, Where(row.line),
                     std::to_string(row.fields.size()) + " fields where the header row has " +
                         std::to_string(header.fields.size())};
            return false;
        }
        e = Entry{};
        e.where = Where(row.line);
        std::string notes[5];
        int last_note = -1;
        for (size_t k = 0; k < row.fields.size(); ++k) {
            std::string &f = row.fields[k];
            switch (column[k]) {
            case -1: break;
            case 0: e.name = std::move(f); break;
            case 1: e.address1 = std::move(f); break;
            case 2: e.address2 = std::move(f); break;
            case 3: e.csz = std::move(f); break;
            case 4: e.phone = std::move(f); break;
            default:
                if (!f.empty() && column[k] - 5 > last_note) last_note = column[k] - 5;
                notes[column[k] - 5] = std::move(f);
            }
        }
        for (int n = 0; n <= last_note; ++n) e.notes.push_back(std::move(notes[n]));
        take(e);
    }
    return got == 0;
}

}  // namespace book
