// CSV as RFC 4180 has it: fields separated by commas, records by line breaks,
// a field in double quotes when it holds a comma, a quote or a line break.
#ifndef BOOK_CSV_H
#define BOOK_CSV_H

#include <string>
#include <string_view>
#include <vector>

#include "book/chunks.h"
#include "book/entry.h"

namespace book {

struct CsvRow {
    int line = 0;       // where the row starts, from 1
    size_t offset = 0;  // and its byte offset
    std::vector<std::string> fields;
};

// The rows of a CSV text. Line breaks may be CR LF, LF or CR; an empty line is
// no row; a UTF-8 byte order mark at the start is skipped. False with the
// error for a quote inside an unquoted field, text after a closing quote or a
// quoted field that is never closed.
bool ReadCsv(std::string_view text, std::vector<CsvRow> &rows, InputError &error);

// One row with CR LF at its end, quoting only the fields that need it.
void AppendCsvRow(std::string &out, const std::vector<std::string> &fields);

// The columns of the book's CSV, in the order export writes them.
extern const char *const kCsvColumns[10];

// Whose columns a CSV file has: the book's own (a header row of
// kCsvColumns), Google Contacts' (a header row of its column names, the
// current ones and the older ones), or abook's (no header row: its "allcsv"
// order of 16 columns, or its "csv" order of 5). On import `detect` tells
// ours from Google's by the header row.
enum class CsvLayout { detect, ours, google, abook };

// "ours", "google" or "abook"; false for another name.
bool ParseCsvLayout(const std::string &name, CsvLayout &layout);

// The header row of a layout (abook's has none).
void AppendCsvHeader(std::string &out, CsvLayout layout);

// One entry as a row of the layout: ours with every field as it stands; in
// Google's and abook's a phone field that names a host as a telnet: or ssh:
// URL in the web page column, and for abook, whose reader knows no quoting
// but around commas, line breaks as blanks and double quotes as single ones.
void AppendCsvEntry(std::string &out, const Entry &entry, CsvLayout layout);

// Entries from a CSV text. Ours and Google's are read by the names of their
// header row (any order, any letter case; a name column, or for Google one
// of its name columns, is required; columns of other names are left out with
// a warning); abook's by position. False when the text is not valid CSV,
// has no such header or a row with another number of fields.
bool CsvEntries(Chunks &input, CsvLayout layout, const EntrySink &take, std::vector<std::string> &warnings,
                InputError &error);
bool CsvEntries(std::string_view text, CsvLayout layout, const EntrySink &take, std::vector<std::string> &warnings,
                InputError &error);
bool CsvEntries(std::string_view text, CsvLayout layout, std::vector<Entry> &entries,
                std::vector<std::string> &warnings, InputError &error);

}  // namespace book

#endif
