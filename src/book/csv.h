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

// Entries from a CSV text whose first row names its columns (any order, any
// letter case; a name column is required, columns of other names are left
// out with a warning). False when the text is not valid CSV, has no such
// header or a row with another number of fields.
bool CsvEntries(Chunks &input, const EntrySink &take, std::vector<std::string> &warnings, InputError &error);
bool CsvEntries(std::string_view text, const EntrySink &take, std::vector<std::string> &warnings,
                InputError &error);
bool CsvEntries(std::string_view text, std::vector<Entry> &entries, std::vector<std::string> &warnings,
                InputError &error);

}  // namespace book

#endif
