// Any bytes given to the CSV and vCard readers are read safely, and alike
// whole and in pieces of a few bytes (entries, warnings and errors); what
// they accept is written back by the writers and read again to the same
// thing, and becomes records laid out as the program lays them out. The CSV
// is read in each layout: ours, Google Contacts' and abook's.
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

// The record array is viewed as raw bytes, so CheckBook judges it in the form a book has on disk.
// Each entry must end up as a record or be counted in `refused`, so none can vanish unnoticed. The
// one complaint let through is a text beginning "out of name order"; any other traps.
void RecordsAreWellFormed(const std::vector<book::Entry> &entries) {
    book::Conversion c = book::EntriesToRecords(entries);
    if (c.records.size() + static_cast<size_t>(c.refused) != entries.size()) __builtin_trap();
    std::string bytes(reinterpret_cast<const char *>(c.records.data()), c.records.size() * sizeof(DATAREC));
    for (const book::Problem &p : book::CheckBook(bytes))
        if (p.text.rfind("out of name order", 0) != 0) __builtin_trap();
}

// Only empty notes at the end go: {"a", "", "b", ""} becomes {"a", "", "b"}, as a gap between
// filled notes carries meaning. The list is taken by value, so the caller's entry keeps its own.
std::vector<std::string> TrimmedNotes(std::vector<std::string> notes) {
    while (!notes.empty() && notes.back().empty()) notes.pop_back();
    return notes;
}

// `where`, `left_out` and `unreadable` count too, so the place and the losses reported for an
// entry may not depend on how the input was cut.
bool SameEntry(const book::Entry &a, const book::Entry &b) {
    return a.where == b.where && a.name == b.name && a.address1 == b.address1 && a.address2 == b.address2 &&
           a.csz == b.csz && a.phone == b.phone && a.notes == b.notes && a.left_out == b.left_out &&
           a.unreadable == b.unreadable;
}

using Reader = bool (*)(book::Chunks &, book::CsvLayout, const book::EntrySink &, std::vector<std::string> &,
                        book::InputError &);

bool Csv(book::Chunks &input, book::CsvLayout layout, const book::EntrySink &take, std::vector<std::string> &warnings,
         book::InputError &error) {
    return book::CsvEntries(input, layout, take, warnings, error);
}

// vCards have no layout; the unnamed parameter is there only to fit Reader, so that ReadAlike can
// drive both formats.
bool Vcard(book::Chunks &input, book::CsvLayout, const book::EntrySink &take, std::vector<std::string> &warnings,
           book::InputError &error) {
    return book::ReadVcards(input, take, warnings, error);
}

// Reads the text whole and in pieces of `piece` bytes, which must agree;
// false with the entries for text the reader refuses.
bool ReadAlike(std::string_view text, size_t piece, Reader read, book::CsvLayout layout,
               std::vector<book::Entry> &entries) {
    entries.clear();
    std::vector<std::string> warnings;
    book::InputError error;
    book::Chunks whole(text);
    bool ok = read(whole, layout, [&](book::Entry &e) { entries.push_back(e); }, warnings, error);
    // An offset equal to the size is allowed: the fault may lie at the very end of the text.
    if (!ok && error.offset > text.size()) __builtin_trap();

    std::istringstream in{std::string(text)};
    book::Chunks input(in, piece);
    std::vector<book::Entry> got;
    std::vector<std::string> got_warnings;
    book::InputError got_error;
    bool got_ok = read(input, layout, [&](book::Entry &e) { got.push_back(e); }, got_warnings, got_error);
    if (got_ok != ok || got_error.offset != error.offset || got_error.where != error.where ||
        got_error.message != error.message)
        __builtin_trap();
    // For refused text only the outcome and the error must agree; the entries and warnings
    // gathered before the refusal are not compared.
    if (ok && (got.size() != entries.size() || got_warnings != warnings)) __builtin_trap();
    // `ok` guards the indexing as well: after a refusal the two lists may differ in length, and
    // entries[k] could run past the end.
    for (size_t k = 0; ok && k < got.size(); ++k)
        if (!SameEntry(got[k], entries[k])) __builtin_trap();
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    book::InputError error;

    std::vector<book::CsvRow> rows;
    if (book::ReadCsv(text, rows, error)) {
        std::string again;
        // Only the fields are written back, so only the fields are compared below.
        for (const book::CsvRow &r : rows) book::AppendCsvRow(again, r.fields);
        std::vector<book::CsvRow> back;
        if (!book::ReadCsv(again, back, error) || back.size() != rows.size()) __builtin_trap();
        for (size_t k = 0; k < rows.size(); ++k)
            if (back[k].fields != rows[k].fields) __builtin_trap();
    } else if (error.offset > size) {
        __builtin_trap();
    }
    // Pieces are 1 to 16 bytes long: a first byte of 37 gives 1 + 37 % 16 = 6. Empty input has no
    // first byte to read, hence the fixed 1.
    const size_t piece = size > 0 ? 1 + data[0] % 16 : 1;
    std::vector<book::Entry> entries;
    for (book::CsvLayout layout : {book::CsvLayout::detect, book::CsvLayout::google, book::CsvLayout::abook}) {
        // Refusal is a valid outcome, and the next layout still gets its turn.
        if (!ReadAlike(text, piece, Csv, layout, entries)) continue;
        RecordsAreWellFormed(entries);
        // What the layout writes, it reads.
        std::string again;
        book::AppendCsvHeader(again, layout);
        for (const book::Entry &e : entries) book::AppendCsvEntry(again, e, layout);
        std::vector<book::Entry> back;
        std::vector<std::string> warnings;
        if (!book::CsvEntries(again, layout, back, warnings, error)) __builtin_trap();
        // The count must survive the round trip; the fields are not compared here.
        if (back.size() != entries.size()) __builtin_trap();
    }

    if (ReadAlike(text, piece, Vcard, book::CsvLayout::detect, entries)) {
        // Unreadable entries are not written, so the count read back is held against this list and
        // not against `entries`.
        std::vector<book::Entry> readable;
        for (const book::Entry &e : entries)
            if (!e.unreadable) readable.push_back(e);
        for (book::VcardVersion version : {book::VcardVersion::v3, book::VcardVersion::v4}) {
            std::string again;
            // Every card gets the same uid, so the count check also traps if cards sharing one
            // were merged.
            for (const book::Entry &e : readable) book::AppendVcard(again, e, version, "uid");
            std::vector<book::Entry> back;
            std::vector<std::string> warnings;
            if (!book::ReadVcards(again, back, warnings, error) || back.size() != readable.size()) __builtin_trap();
            for (size_t k = 0; k < readable.size(); ++k) {
                const book::Entry &a = readable[k], &b = back[k];
                // SameEntry would be too strict here: `where` and `left_out` belong to the text
                // that was read, and empty notes at the end need not survive.
                if (b.unreadable || a.name != b.name || a.address1 != b.address1 || a.address2 != b.address2 ||
                    a.csz != b.csz || a.phone != b.phone || TrimmedNotes(a.notes) != TrimmedNotes(b.notes))
                    __builtin_trap();
            }
        }
        RecordsAreWellFormed(entries);
    }
    return 0;
}
