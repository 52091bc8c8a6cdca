// Any bytes given to the CSV and vCard readers are read safely, and alike
// whole and in pieces of a few bytes; what they accept is written back by the
// writers and read again to the same thing, and becomes records laid out as
// the program lays them out.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "book/check.h"
#include "book/chunks.h"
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

bool SameEntry(const book::Entry &a, const book::Entry &b) {
    return a.where == b.where && a.name == b.name && a.address1 == b.address1 && a.address2 == b.address2 &&
           a.csz == b.csz && a.phone == b.phone && a.notes == b.notes && a.left_out == b.left_out;
}

// The reader given the text in pieces of `piece` bytes does as it did with
// the whole text.
template <typename Read>
void ReadsAlikeInPieces(std::string_view text, size_t piece, bool ok, const book::InputError &error,
                        const std::vector<book::Entry> &entries, Read read) {
    std::istringstream in{std::string(text)};
    book::Chunks input(in, piece);
    std::vector<book::Entry> got;
    book::InputError got_error;
    bool got_ok = read(input, [&](book::Entry &e) { got.push_back(e); }, got_error);
    if (got_ok != ok || got_error.offset != error.offset || got_error.where != error.where ||
        got_error.message != error.message)
        __builtin_trap();
    if (ok && got.size() != entries.size()) __builtin_trap();
    for (size_t k = 0; ok && k < got.size(); ++k)
        if (!SameEntry(got[k], entries[k])) __builtin_trap();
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
    const size_t piece = size > 0 ? 1 + data[0] % 16 : 1;
    std::vector<book::Entry> entries;
    std::vector<std::string> warnings;
    error = {};
    bool ok = book::CsvEntries(text, book::CsvLayout::detect, entries, warnings, error);
    ReadsAlikeInPieces(text, piece, ok, error, entries,
                       [&](book::Chunks &input, const book::EntrySink &take, book::InputError &e) {
                           return book::CsvEntries(input, book::CsvLayout::detect, take, warnings, e);
                       });
    if (ok) RecordsAreWellFormed(entries);

    error = {};
    ok = book::ReadVcards(text, entries, error);
    ReadsAlikeInPieces(text, piece, ok, error, entries,
                       [](book::Chunks &input, const book::EntrySink &take, book::InputError &e) {
                           return book::ReadVcards(input, take, e);
                       });
    if (ok) {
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
