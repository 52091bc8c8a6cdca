/*
 * Reads CSV text into book entries and writes entries back as CSV rows, in the book's own ten
 * columns, Google Contacts' layout or abook's. On reading, `RowReader` takes one row at a time
 * from a `Chunks` through `NextRow`, the function for the layout fills an `Entry`, and the
 * caller's sink receives it before the next row is read. The first row settles what each column
 * holds, except in abook's layout, where position alone does. An error ends the reading, but
 * entries already handed over stay with the sink. On writing, every row goes through
 * `AppendCsvRow`, which does the quoting.
 */
#include "book/csv.h"

#include <strings.h>

#include <cstring>
#include <iterator>
#include <utility>

#include "book/chunks.h"
#include "book/fields.h"
#include "book/text.h"

namespace book {

// The order is shared: `AppendCsvEntry` writes its fields in it, and `CsvEntries` stores by index,
// 0 to 4 for the one-line fields and 5 to 9 for the notes.
const char *const kCsvColumns[10] = {"name",  "address1", "address2", "csz",   "phone",
                                     "note1", "note2",    "note3",    "note4", "note5"};

namespace {

// `RowReader::Next` compares an error's message with this text to see whether more input might
// still close the quote, so no other error may use the same words.
constexpr const char *kNotClosed = "a quoted field is not closed";

// `i` must be inside the text; callers check that first.
bool LineBreakAt(std::string_view text, size_t i) { return text[i] == '\r' || text[i] == '\n'; }

// Steps over one line break at `i`; counts it.
size_t SkipLineBreak(std::string_view text, size_t i, int &line) {
    // CR LF, a lone CR and a lone LF each count as one line. For "\r\n" at 4 the result is 6 and
    // `line` grows by one.
    ++line;
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') return i + 2;
    return i + 1;
}

std::string Where(int line) { return "line " + std::to_string(line); }

// Returns false so that a caller can report and leave in one statement; `RowError` does the same
// with -1 for the functions that return a row's state.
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

// Only blanks and tabs are dropped, and a text of nothing else becomes empty.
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
    // Nothing but line breaks was left; `i` and `line` have moved past them, and `row` is not
    // touched.
    if (i >= text.size()) return 0;
    // Taken before the fields are read, since a quoted field may run over several lines; messages
    // name the line where the row starts.
    row.line = line;
    row.offset = i;
    size_t used = 0;
    for (;;) {
        // The strings of the previous row are reused, so `used`, not the vector's size, tells how
        // many fields this row has until the resize at the end.
        if (used == row.fields.size()) row.fields.emplace_back();
        std::string &field = row.fields[used++];
        field.clear();
        // A quote opens a field only as its very first character. After a blank it falls to the
        // branch for plain fields, which refuses it.
        if (i < text.size() && text[i] == '"') {
            size_t open = i;
            int open_line = line;
            ++i;
            for (;;) {
                // Reported at the opening quote, as the end of the text would not show which field
                // was left open.
                if (i >= text.size()) return RowError(error, open, open_line, kNotClosed);
                if (text[i] == '"') {
                    // Two quotes inside a quoted field stand for one: "a""b" in quotes is read as
                    // a"b.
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
                // Copies everything up to the next quote or line break in one go. The character at
                // `i` is neither here, so the run is at least one long and the loop moves on.
                size_t run = i;
                while (run < text.size() && text[run] != '"' && !LineBreakAt(text, run)) ++run;
                field.append(text.substr(i, run - i));
                i = run;
            }
            // After the closing quote only a comma, a line break or the end of the text may
            // follow.
            if (i < text.size() && text[i] != ',' && !LineBreakAt(text, i))
                return RowError(error, i, line, "text after the closing quote of a field");
        } else {
            // Also reached when the text ends right after a comma, so "a," gives two fields, the
            // second empty.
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
        // Takes the row's own line break too. When `i` then stands at the end of the text,
        // `RowReader` can't yet tell whether the row is complete and asks for more.
        if (i < text.size()) i = SkipLineBreak(text, i, line);
        break;
    }
    // Drops fields left over from a longer row before it; the width checks rely on this size.
    row.fields.resize(used);
    return 1;
}

// A UTF-8 byte order mark is three bytes; skipping it keeps it out of the first column's name.
size_t Start(std::string_view text) { return text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0; }

}  // namespace

// Parses a whole text without the UTF-8 check that `RowReader` makes. After an error, `rows` still
// holds the rows before it.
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
        // Quotes are written only where reading back needs them: for a separator, a quote or a
        // line break inside the field.
        for (char c : f) quote = quote || c == ',' || c == '"' || c == '\r' || c == '\n';
        if (!quote) {
            out += f;
            continue;
        }
        out += '"';
        for (char c : f) {
            // Each quote is doubled, which `NextRow` turns back into one.
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    // Rows end in CR LF whatever line breaks the fields themselves contain.
    out += "\r\n";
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
            // Each attempt parses from the front of the buffered text with its own copy of the
            // line count. `line_` and the input's position change only once a row is accepted, so
            // trying again counts nothing twice.
            InputError error;  // an attempt's, kept only when it stands
            std::string_view text = input_.text();
            size_t i = 0;
            int line = line_;
            int got = NextRow(text, i, line, row, error);
            // Three results may only mean that the buffer ends too early: no row, a row reaching
            // the end, and an open quote. A doubled quote split between two pieces is the second
            // case: its first half looks like a closing quote until more is read. Other errors
            // stand whatever follows.
            bool short_of_text = got == 0 || (got > 0 && i >= text.size()) ||
                                 (got < 0 && error.message == kNotClosed);
            if (short_of_text && !input_.at_end()) {
                input_.more();  // moves what is unused to the front: parse again
                continue;
            }
            // Not UTF-8 anywhere in what the row took, empty lines before it included.
            size_t bad = FindInvalidUtf8(text.substr(0, got > 0 ? i : got == 0 ? text.size() : error.offset));
            // Checks the bytes of the accepted row, the whole rest when there is no row, or what
            // lies before a parse error. A bad byte found there comes earlier than that error and
            // is reported in its place.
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
            // `NextRow` counts from the front of the buffered text, so the base is added, and
            // before `use()`, after which the text starts at the next row.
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

bool ParseCsvLayout(const std::string &name, CsvLayout &layout) {
    // Names must match exactly. `detect` cannot be asked for by name, and an unknown name leaves
    // `layout` as it was.
    if (name == "ours") layout = CsvLayout::ours;
    else if (name == "google") layout = CsvLayout::google;
    else if (name == "abook") layout = CsvLayout::abook;
    else return false;
    return true;
}

namespace {

// Google Contacts' columns as it writes them today; its older export named
// the name parts "Given Name", "Additional Name" and "Family Name" and had a
// "Name" column, which the reader takes as well.
const char *const kGoogleColumns[] = {
    "First Name",       "Last Name",          "File As",          "Notes",
    "Phone 1 - Label",  "Phone 1 - Value",    "Address 1 - Label", "Address 1 - Street",
    "Address 1 - City", "Website 1 - Label",  "Website 1 - Value",
};

// abook's "allcsv" columns, in its order.
enum AbookColumn { kAbName, kAbEmail, kAbAddress, kAbAddress2, kAbCity, kAbState, kAbZip, kAbCountry, kAbPhone,
                   // `kAbColumns` stands last and so counts the columns, 16: the width of a
                   // written row and one of the two widths accepted on reading. The other values
                   // are positions in a row.
                   kAbWorkphone, kAbFax, kAbMobile, kAbNick, kAbUrl, kAbNotes, kAbAnniversary, kAbColumns };
// Its short "csv" export: name, email, phone, notes, nick.
constexpr size_t kAbookShortColumns = 5;

std::string NoteText(const std::vector<std::string> &notes, const char *with) {
    // Empty notes at the end are dropped, but those between others stay as empty lines: "a", "",
    // "b", "" with a line feed gives "a", an empty line, "b".
    size_t n = notes.size();
    while (n > 0 && notes[n - 1].empty()) --n;
    std::string out;
    for (size_t k = 0; k < n; ++k) {
        if (k > 0) out += with;
        out += notes[k];
    }
    return out;
}

// abook reads a quoted field up to the next quote and knows no line breaks
// inside one.
std::string ForAbook(std::string text) {
    // Changes the text for good: quotes become apostrophes, and a CR LF becomes two blanks.
    for (char &c : text) {
        if (c == '"') c = '\'';
        if (c == '\r' || c == '\n') c = ' ';
    }
    return text;
}

}  // namespace

void AppendCsvHeader(std::string &out, CsvLayout layout) {
    // abook's layout gets no header, since its reader goes by position; `detect` is written as the
    // book's own.
    if (layout == CsvLayout::google)
        AppendCsvRow(out, std::vector<std::string>(std::begin(kGoogleColumns), std::end(kGoogleColumns)));
    else if (layout != CsvLayout::abook)
        AppendCsvRow(out, std::vector<std::string>(kCsvColumns, kCsvColumns + 10));
}

void AppendCsvEntry(std::string &out, const Entry &e, CsvLayout layout) {
    if (layout == CsvLayout::ours || layout == CsvLayout::detect) {
        std::vector<std::string> row = {e.name, e.address1, e.address2, e.csz, e.phone};
        // Always five note columns, so that each row has the header's width; missing notes are
        // empty.
        for (size_t k = 0; k < 5; ++k) row.push_back(k < e.notes.size() ? e.notes[k] : std::string());
        AppendCsvRow(out, row);
        return;
    }
    // A phone field can hold a web address instead of a number. It then goes to the layout's web
    // column and the phone column stays empty.
    std::string url, phone = e.phone;
    if (PhoneAsUrl(e.phone, url)) phone.clear();
    if (layout == CsvLayout::google) {
        // The full name also goes out as "File As", which `GoogleEntry` prefers to the split
        // parts, so a name split differently than its owner would still comes back whole.
        NameParts n = SplitName(e.name);
        std::string street = JoinNonEmpty({e.address1, e.address2}, "\n");
        // The values must follow the order of `kGoogleColumns`. A label is written only when there
        // is a phone, address or web page for it to describe.
        AppendCsvRow(out, {n.given, n.family, e.name, NoteText(e.notes, "\n"), phone.empty() ? "" : "Home", phone,
                           street.empty() && e.csz.empty() ? "" : "Home", street, e.csz, url.empty() ? "" : "Other",
                           url});
        return;
    }
    // Columns not set below stay empty but are written, as the row must have all 16. City, state
    // and code go together into the city column.
    std::vector<std::string> row(kAbColumns);
    row[kAbName] = e.name;
    row[kAbAddress] = e.address1;
    row[kAbAddress2] = e.address2;
    row[kAbCity] = e.csz;
    row[kAbPhone] = phone;
    row[kAbUrl] = url;
    row[kAbNotes] = JoinNonEmpty(e.notes, " ");
    // Done last, over all columns, so that no field reaches the row with a quote or line break in
    // it.
    for (std::string &f : row) f = ForAbook(f);
    AppendCsvRow(out, row);
}

namespace {

// Must pass before fields are used by index, as the column tables are as long as the header row.
bool Width(const CsvRow &row, size_t width, InputError &error) {
    if (row.fields.size() == width) return true;
    error = {row.offset, Where(row.line),
             std::to_string(row.fields.size()) + " fields where the header row has " + std::to_string(width)};
    return false;
}

bool SameLabel(const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; }

// What a column of Google's layout holds; `n` numbers the phone, address or
// web page it belongs to.
enum class Role { none, name, given, additional, family, prefix, suffix, file_as, organization, notes,
                  // The order matters: `GoogleEntries` takes everything from `name` to
                  // `organization` as naming an entry, and `GoogleEntry` takes `street` to
                  // `formatted` as parts of an address. A new role must go into the right range.
                  phone, street, city, po_box, region, code, country, extended, formatted, website,
                  label };

struct GoogleColumn {
    Role role = Role::none;
    int n = 0;
};

// Tries the fixed names first, then the pattern of word, number and part. "Phone 2 - Value" has
// its number at 6 and " - " at 7, which leaves "Value" and gives `phone` with `n` 2. A label that
// fits neither gets `none`.
GoogleColumn GoogleRole(const std::string &label) {
    static const std::pair<const char *, Role> kNamed[] = {
        {"Name", Role::name},
        {"First Name", Role::given},           {"Given Name", Role::given},
        {"Middle Name", Role::additional},     {"Additional Name", Role::additional},
        {"Last Name", Role::family},           {"Family Name", Role::family},
        {"Name Prefix", Role::prefix},         {"Name Suffix", Role::suffix},
        {"File As", Role::file_as},            {"Organization Name", Role::organization},
        {"Organization 1 - Name", Role::organization}, {"Notes", Role::notes},
    };
    for (const auto &[name, role] : kNamed)
        if (SameLabel(label, name)) return {role, 0};
    // "Phone 1 - Value", "Address 2 - Street", "Website 1 - Value".
    static const std::pair<const char *, Role> kNumbered[] = {
        {"Phone", Role::phone},     {"Website", Role::website}, {"Address", Role::none},
    };
    static const std::pair<const char *, Role> kAddressParts[] = {
        {"Street", Role::street},   {"City", Role::city},       {"PO Box", Role::po_box},
        {"Region", Role::region},   {"Postal Code", Role::code}, {"Country", Role::country},
        {"Extended Address", Role::extended}, {"Formatted", Role::formatted},
    };
    for (const auto &[word, role] : kNumbered) {
        size_t len = std::strlen(word);
        // The length test also ensures that the label goes on past the word and its blank.
        if (label.size() <= len + 1 || strncasecmp(label.c_str(), word, len) != 0 || label[len] != ' ') continue;
        size_t i = len + 1;
        // The digit loop stops once `n` reaches 1000, which keeps it from overflowing. With a
        // longer number a digit is left where " - " must stand, and the label is not taken.
        int n = 0;
        while (i < label.size() && label[i] >= '0' && label[i] <= '9' && n < 1000) n = n * 10 + (label[i++] - '0');
        if (n == 0 || label.compare(i, 3, " - ") != 0) continue;
        std::string part = label.substr(i + 3);
        // The label of what is imported goes with it; the phone book has none.
        if (SameLabel(part, "Label") || SameLabel(part, "Type")) return {Role::label, n};
        // For a phone or website the word gives the role and only "Value" is taken. Address is
        // listed with `none` because its part decides the role.
        if (role != Role::none) {
            if (SameLabel(part, "Value")) return {role, n};
            continue;
        }
        for (const auto &[name, address_role] : kAddressParts)
            if (SameLabel(part, name)) return {address_role, n};
    }
    return {};
}

bool LooksLikeGoogle(const CsvRow &header) {
    for (const std::string &f : header.fields) {
        // One column that speaks for Google's layout is enough. "Name" does not count, as it
        // equals the book's own column when case is ignored, nor do notes and label columns.
        Role role = GoogleRole(Trimmed(f)).role;
        if (role != Role::none && role != Role::name && role != Role::notes && role != Role::label) return true;
    }
    return false;
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> out;
    for (std::string_view line : SplitLines(text)) out.emplace_back(line);
    return out;
}

struct GoogleAddress {
    std::vector<std::string> street, extended, po_box;
    std::string city, region, code, country, formatted;
    bool any = false;
};

// An entry from a row of Google's layout.
void GoogleEntry(const std::vector<GoogleColumn> &columns, CsvRow &row, Entry &e) {
    // Values are gathered first and chosen after the loop, because the columns may stand in any
    // order.
    std::string name, given, additional, family, prefix, suffix, file_as, organization, url;
    std::vector<std::string> phones;
    std::vector<std::pair<int, GoogleAddress>> addresses;  // by number, in column order
    for (size_t k = 0; k < row.fields.size(); ++k) {
        std::string &f = row.fields[k];
        const GoogleColumn &c = columns[k];
        // Skipping empty fields also means that an address without any text is never created: with
        // "Address 1" empty and "Address 2" filled, the second becomes the first in the list and
        // nothing counts as left out.
        if (c.role == Role::none || f.empty()) continue;
        GoogleAddress *address = nullptr;
        if (c.role >= Role::street && c.role <= Role::formatted) {
            for (auto &[n, a] : addresses)
                if (n == c.n) address = &a;
            // The pointer is looked up anew for each field, as adding an address may move the
            // others.
            if (!address) address = &addresses.emplace_back(c.n, GoogleAddress{}).second;
            address->any = true;
        }
        switch (c.role) {
        case Role::name: name = f; break;
        case Role::given: given = f; break;
        case Role::additional: additional = f; break;
        case Role::family: family = f; break;
        case Role::prefix: prefix = f; break;
        case Role::suffix: suffix = f; break;
        case Role::file_as: file_as = f; break;
        case Role::organization: organization = f; break;
        case Role::notes:
            for (std::string &line : Lines(f)) e.notes.push_back(std::move(line));
            break;
        case Role::phone:
            // Several numbers of one label are joined with " ::: ".
            for (size_t at = 0;;) {
                size_t next = f.find(":::", at);
                std::string one = Trimmed(f.substr(at, next == std::string::npos ? std::string::npos : next - at));
                if (!one.empty()) phones.push_back(one);
                if (next == std::string::npos) break;
                at = next + 3;
            }
            break;
        case Role::website:
            // Once a website has filled `url`, later ones are not tried.
            if (url.empty()) UrlAsPhone(Trimmed(f), url);
            break;
        case Role::street: address->street = Lines(f); break;
        case Role::extended: address->extended = Lines(f); break;
        case Role::po_box: address->po_box = Lines(f); break;
        case Role::city: address->city = f; break;
        case Role::region: address->region = f; break;
        case Role::code: address->code = f; break;
        case Role::country: address->country = f; break;
        case Role::formatted: address->formatted = f; break;
        case Role::none:
        case Role::label: break;
        }
    }
    // A full name wins over "File As", and that over one built from the parts; the organization
    // serves only when all of these are empty.
    e.name = !name.empty() ? name : !file_as.empty() ? file_as : NameFromParts(prefix, given, additional, family, suffix);
    if (e.name.empty()) e.name = organization;
    // The web page takes the phone's place only when the row has no number.
    if (!phones.empty()) e.phone = phones[0];
    else e.phone = url;
    if (!addresses.empty()) {
        GoogleAddress &a = addresses[0].second;
        std::vector<std::string> street = a.street;
        // The phone book has no place of its own for these, so they follow the street as further
        // lines.
        for (const auto *more : {&a.extended, &a.po_box})
            for (const std::string &line : *more)
                if (!line.empty()) street.push_back(line);
        e.csz = CityLine(a.city, a.region, a.code, a.country);
        if (street.empty() && e.csz.empty()) {
            // Only the address as Google shows it: its last line the city line.
            street = Lines(a.formatted);
            if (street.size() > 1) {
                e.csz = street.back();
                street.pop_back();
            }
        }
        TakeStreet(e, street);
    }
    // With three phones and two addresses this is 2 + 1 = 3. The size tests keep the unsigned
    // subtraction from wrapping when there are none.
    e.left_out = static_cast<int>((phones.size() > 1 ? phones.size() - 1 : 0) +
                                  (addresses.size() > 1 ? addresses.size() - 1 : 0));
}

}  // namespace

bool CsvEntries(std::string_view text, CsvLayout layout, std::vector<Entry> &entries,
                std::vector<std::string> &warnings, InputError &error) {
    entries.clear();
    // The sink may move the entry away, as the readers start each row with a fresh one. After an
    // error `entries` keeps the rows read before it.
    return CsvEntries(text, layout, [&](Entry &e) { entries.push_back(std::move(e)); }, warnings, error);
}

bool CsvEntries(std::string_view text, CsvLayout layout, const EntrySink &take, std::vector<std::string> &warnings,
                InputError &error) {
    Chunks whole(text);
    return CsvEntries(whole, layout, take, warnings, error);
}

namespace {

// Each further row, of the header's width, as an entry that `fill` makes.
template <typename Fill>
bool EachRow(RowReader &rows, size_t width, const EntrySink &take, InputError &error, Fill fill) {
    CsvRow row;
    Entry e;
    int got;
    while ((got = rows.Next(row, error)) > 0) {
        if (!Width(row, width, error)) return false;
        // Clears the previous row's values, and whatever state the sink left the entry in.
        e = Entry{};
        e.where = Where(row.line);
        fill(row, e);
        take(e);
    }
    // The loop ends at 0 for the end of the input or -1 for an error already described in `error`.
    return got == 0;
}

// abook's rows by position.
bool AbookEntries(RowReader &rows, CsvRow &row, int got, const EntrySink &take, InputError &error) {
    // `row` comes in already holding the first row, which is data here and not a header. An empty
    // input is no error and gives no entries.
    size_t width = got > 0 ? row.fields.size() : 0;
    if (got > 0 && width != kAbColumns && width != kAbookShortColumns) {
        error = {row.offset, Where(row.line),
                 std::to_string(width) + " fields: abook's CSV has 16 (allcsv) or 5 (csv)"};
        return false;
    }
    Entry e;
    for (; got > 0; got = rows.Next(row, error)) {
        if (!Width(row, width, error)) {
            // `Width` speaks of a header row, which this layout lacks, so its message is replaced;
            // the place it set stays.
            error.message = std::to_string(row.fields.size()) + " fields where the first row has " +
                            std::to_string(width);
            return false;
        }
        std::vector<std::string> &f = row.fields;
        e = Entry{};
        e.where = Where(row.line);
        e.name = std::move(f[kAbName]);
        std::vector<std::string> phones;
        std::string notes;
        if (width == kAbookShortColumns) {
            phones = {f[2]};
            notes = f[3];
        } else {
            e.address1 = std::move(f[kAbAddress]);
            e.address2 = std::move(f[kAbAddress2]);
            e.csz = CityLine(f[kAbCity], f[kAbState], f[kAbZip], f[kAbCountry]);
            // The order is the order of preference, with the web page last. If phone is empty but
            // mobile and work are filled, mobile is taken and `left_out` becomes 1.
            phones = {f[kAbPhone], f[kAbMobile], f[kAbWorkphone]};
            notes = f[kAbNotes];
            std::string url;
            if (UrlAsPhone(Trimmed(f[kAbUrl]), url)) phones.push_back(url);
        }
        for (const std::string &p : phones) {
            if (p.empty()) continue;
            if (e.phone.empty()) e.phone = p;
            else ++e.left_out;
        }
        if (!notes.empty())
            for (std::string &line : Lines(notes)) e.notes.push_back(std::move(line));
        take(e);
    }
    return got == 0;
}

bool GoogleEntries(RowReader &rows, const CsvRow &header, const EntrySink &take, std::vector<std::string> &warnings,
                   InputError &error) {
    std::vector<GoogleColumn> columns;
    std::string left_out;
    int left_count = 0;
    bool named = false;
    for (const std::string &label : header.fields) {
        GoogleColumn c = GoogleRole(Trimmed(label));
        // Columns without a role are added too, so that an index in a row is also its index here.
        columns.push_back(c);
        if (c.role == Role::none) {
            left_out += (left_count++ ? ", " : "") + Trimmed(label);
        } else if (c.role <= Role::organization) {
            named = true;
        }
    }
    // Asks only for a column that can name entries; a single row may still come out without a
    // name.
    if (!named) return Fail(error, header.offset, header.line, "the header row names no name column");
    if (left_count > 0)
        warnings.push_back(Where(header.line) + ": " +
                           (left_count == 1 ? "the column " + left_out + " is"
                                            : std::to_string(left_count) + " columns are") +
                           " not imported" + (left_count == 1 ? "" : ": " + left_out));
    return EachRow(rows, header.fields.size(), take, error, [&](CsvRow &row, Entry &e) { GoogleEntry(columns, row, e); });
}

}  // namespace

bool CsvEntries(Chunks &input, CsvLayout layout, const EntrySink &take, std::vector<std::string> &warnings,
                InputError &error) {
    RowReader rows(input);
    CsvRow header;
    int got = rows.Next(header, error);
    if (got < 0) return false;
    // Comes before the test for an empty input, because only the other layouts need a header row.
    if (layout == CsvLayout::abook) return AbookEntries(rows, header, got, take, error);
    if (got == 0) return Fail(error, 0, 1, "no header row naming the columns");
    // abook's layout is never detected, since it has no header row to go by.
    if (layout == CsvLayout::detect) layout = LooksLikeGoogle(header) ? CsvLayout::google : CsvLayout::ours;
    if (layout == CsvLayout::google) return GoogleEntries(rows, header, take, warnings, error);
    // Which of the book's columns each CSV column is, or -1.
    std::vector<int> column(header.fields.size(), -1);
    bool seen[10] = {};
    for (size_t k = 0; k < header.fields.size(); ++k) {
        std::string label = Trimmed(header.fields[k]);
        for (int c = 0; c < 10; ++c) {
            if (strcasecmp(label.c_str(), kCsvColumns[c]) != 0) continue;
            // Two columns for one field would let the later overwrite the earlier, so this is an
            // error, while an unknown column only brings a warning.
            if (seen[c]) {
                error = {header.offset, Where(header.line), "the column " + label + " is named twice"};
                return false;
            }
            seen[c] = true;
            column[k] = c;
        }
        if (column[k] < 0) warnings.push_back(Where(header.line) + ": the column \"" + label + "\" is not imported");
    }
    // The name is the one column required; the others may be absent and stand in any order.
    if (!seen[0])
        return Fail(error, header.offset, header.line,
                    "the header row names no name column (abook's CSV has no header row: --csv-layout abook)");
    return EachRow(rows, header.fields.size(), take, error, [&](CsvRow &row, Entry &e) {
        // Notes are held by number until the row is read, since their columns may come in any
        // order.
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
                // Must be tested before the move below empties `f`. With note1 and note3 filled,
                // `last_note` is 2 and three notes are added, the middle one empty; empty ones
                // after the last filled note are left out.
                if (!f.empty() && column[k] - 5 > last_note) last_note = column[k] - 5;
                notes[column[k] - 5] = std::move(f);
            }
        }
        for (int n = 0; n <= last_note; ++n) e.notes.push_back(std::move(notes[n]));
    });
}

}  // namespace book
