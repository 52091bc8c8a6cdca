// Records to entries for export, entries to records for import.
#ifndef BOOK_CONVERT_H
#define BOOK_CONVERT_H

#include <string>
#include <unordered_map>
#include <vector>

#include "book/book_memory.h"
#include "book/entry.h"
#include "talvero.h"

namespace book {

// Each field of the record as UTF-8, a field of blanks alone as empty, the
// five note lines without the empty ones at the end.
Entry RecordEntry(const DATAREC &record);

// The ten columns of a record's CSV row.
std::vector<std::string> RecordRow(const DATAREC &record);

// UIDs for the exported records that stay the same from export to export of
// an unchanged record: a hash of its bytes, and how many records of the same
// bytes came before it. In the form of a UUID (version 8, made here).
class RecordUids {
public:
    std::string Next(const DATAREC &record);

private:
    std::unordered_map<std::string, int> seen_;
};

// What import makes of the entries, and what it had to say about them.
struct Conversion {
    Records records;
    std::vector<std::string> warnings;  // in input order, each naming its entry
    int refused = 0;                    // entries without a name, and cards not read
    int missing = 0;                    // characters that became '?'
    int missing_entries = 0;            // in how many entries
};

// Code page 437 records laid out as the program stores them: each text, then
// NULs to the field's end, `future` zero. A line break in a one-line field
// becomes a blank; a field too long is cut to its width; the note lines that
// fit are taken as they stand, longer ones are split at blanks (or cut where
// a word is longer than a line), and what does not fit in five lines is cut.
// An entry whose name is empty or blank is refused.
Conversion EntriesToRecords(const std::vector<Entry> &entries);

// The same one entry at a time, as a reader hands them over.
class Converter {
public:
    Converter();
    void Add(const Entry &entry);
    Conversion &result() { return c_; }

private:
    Conversion c_;
    std::string text_;                // kept from entry to entry
    std::vector<std::string> lines_;  // so are these
};

}  // namespace book

#endif
