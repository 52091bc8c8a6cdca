// Any bytes given to the CSV and vCard readers are read safely; what they
// accept is written back by the writers and read again to the same thing, and
// becomes records laid out as the program lays them out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "book/check.h"
#include "book/convert.h"
#include "book/csv.h"
#include "book/vcard.h"

namespace {

void RecordsAreWellFormed(const std::vector<book::Entry> &entries) {
    book::Conversion c = book::EntriesToRecords(entries);
    if (c.records.size() + static_cast<size_t>(c.refused) != entries.size()) __builtin_trap();
    std::string bytes(reinterpret_cast<const char *>(c.records.data()), c.records.size() * sizeof(DATAREC));
    for (const book::Problem &p : book::CheckBook(bytes))
        if (p.text.rfind("out of name order", 0) != 0) __builtin_trap();
}

std::vector<std::string> TrimmedNotes(std::vector<std::string> notes) {
    while (!notes.empty() && notes.back().empty()) notes.pop_back();
    return notes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    book::InputError error;

    std::vector<book::CsvRow> rows;
    if (book::ReadCsv(text, rows, error)) {
        std::string again;
        for (const book::CsvRow &r : rows) book::AppendCsvRow(again, r.fields);
        std::vector<book::CsvRow> back;
        if (!book::ReadCsv(again, back, error) || back.size() != rows.size()) __builtin_trap();
        for (size_t k = 0; k < rows.size(); ++k)
            if (back[k].fields != rows[k].fields) __builtin_trap();
    } else if (error.offset > size) {
        __builtin_trap();
    }
    std::vector<book::Entry> entries;
    std::vector<std::string> warnings;
    if (book::CsvEntries(text, entries, warnings, error)) RecordsAreWellFormed(entries);

    if (book::ReadVcards(text, entries, error)) {
        std::string again;
        for (const book::Entry &e : entries) book::AppendVcard(again, e);
        std::vector<book::Entry> back;
        if (!book::ReadVcards(again, back, error) || back.size() != entries.size()) __builtin_trap();
        for (size_t k = 0; k < entries.size(); ++k) {
            const book::Entry &a = entries[k], &b = back[k];
            if (a.name != b.name || a.address1 != b.address1 || a.address2 != b.address2 || a.csz != b.csz ||
                a.phone != b.phone || TrimmedNotes(a.notes) != TrimmedNotes(b.notes))
                __builtin_trap();
        }
        RecordsAreWellFormed(entries);
    } else if (error.offset > size) {
        __builtin_trap();
    }
    return 0;
}
