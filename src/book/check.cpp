/*
 * Treats a book as a flat run of 384-byte records and either reports or mends what departs from
 * the layout. Checking and repairing walk the same table of fields and use the same search for
 * stray bytes, so both judge a record by the same rules. The check reads the caller's bytes in
 * place and collects problems; the repair works on a copy, mends the fields first, then sorts and
 * appends the records to a new book. Whatever the book cannot hold is handed back separately, so
 * no whole or partial record is dropped.
 */
#include "book/check.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "book/text.h"
#include "records/format.h"
#include "talvero.h"

namespace book {
namespace {

// The offset counts from the start of the record, and the size includes the closing NUL.
struct Field {
    const char *label;
    int offset;
    int size;
};

// The fields lie end to end: five steps of 34 bytes lead to the notes at 170, five of 41 to the
// future field at 375, and its 9 bytes end the record at 384. The offsets are written out, so a
// changed field size means changing them too.
constexpr Field kFields[] = {
    {"name", 0, NAME_SIZE},          {"address1", 34, NAME_SIZE},   {"address2", 68, NAME_SIZE},
    {"csz", 102, NAME_SIZE},         {"phone", 136, NAME_SIZE},     {"note line 1", 170, NOTE_SIZE},
    {"note line 2", 211, NOTE_SIZE}, {"note line 3", 252, NOTE_SIZE}, {"note line 4", 293, NOTE_SIZE},
    {"note line 5", 334, NOTE_SIZE},
};
constexpr int kFutureOffset = 375;
constexpr int kFutureSize = 9;

std::string Quoted(const char *name, std::string (*show)(const std::string &)) {
    // Without a show function the name stays in UTF-8.
    std::string text = FieldToUtf8(name, NAME_SIZE);
    return "\"" + (show ? show(text) : text) + "\"";
}

// Offset within [from, to) of the first byte that is not NUL, or `to`.
size_t FirstNonZero(const char *bytes, size_t from, size_t to) {
    while (from < to && bytes[from] == '\0') ++from;
    return from;
}

}  // namespace

std::vector<Problem> CheckBook(std::string_view book, std::string (*show)(const std::string &)) {
    std::vector<Problem> problems;
    // Rounds down, so an incomplete record at the end is not examined field by field; it is
    // reported once, after the loop.
    const size_t n = book.size() / REC_SIZE;
    for (size_t r = 0; r < n; ++r) {
        const size_t base = r * REC_SIZE;
        const char *rec = book.data() + base;
        // Offsets are given from the start of the book: the phone of record 2 is at 2 * 384 + 136
        // = 904.
        auto add = [&](size_t offset, std::string text) {
            problems.push_back({static_cast<long>(r), offset, std::move(text)});
        };
        for (const Field &f : kFields) {
            const char *field = rec + f.offset;
            int length = FieldLength(field, f.size);
            // A length equal to the size means no NUL was found, so there is nothing after it to
            // look at.
            if (length == f.size) {
                add(base + static_cast<size_t>(f.offset), std::string(f.label) + " has no NUL");
                continue;
            }
            // When the NUL is the field's last byte, this equals the size and the search below
            // covers an empty range.
            size_t after = static_cast<size_t>(length) + 1;
            size_t stray = FirstNonZero(field, after, static_cast<size_t>(f.size));
            if (stray < static_cast<size_t>(f.size))
                add(base + static_cast<size_t>(f.offset) + stray, std::string(f.label) + " holds bytes after its NUL");
        }
        size_t future = FirstNonZero(rec, kFutureOffset, kFutureOffset + kFutureSize);
        if (future < kFutureOffset + kFutureSize) add(base + future, "the future field is not zero");
        // Each record is compared with its direct predecessor only, and equal names are in order.
        if (r > 0 && CompareNames(rec, rec - REC_SIZE) < 0)
            add(base, "out of name order: " + Quoted(rec, show) + " after " + Quoted(rec - REC_SIZE, show));
    }
    if (n > static_cast<size_t>(MAX_RECORDS))
        problems.push_back({-1, static_cast<size_t>(MAX_RECORDS) * REC_SIZE,
                            std::to_string(n) + " records, more than " + std::to_string(MAX_RECORDS)});
    // A book of 1000 bytes has 2 whole records, so this reports 232 bytes at offset 768.
    if (book.size() % REC_SIZE != 0)
        problems.push_back({-1, n * REC_SIZE,
                            "an incomplete record of " + std::to_string(book.size() % REC_SIZE) +
                                " bytes at the end (the length " + std::to_string(book.size()) +
                                " is not a multiple of 384)"});
    return problems;
}

Repair RepairBook(std::string_view book) {
    Repair out;
    // Records past the last number the program can give a record stay out of
    // the book as they stand, in their order, and go with the incomplete tail.
    const size_t n = std::min(book.size() / REC_SIZE, static_cast<size_t>(MAX_RECORDS));
    // The end of the last whole record, whatever the limit: the excess lies between the n records
    // kept and this point, the tail after it.
    const size_t whole = book.size() / REC_SIZE * REC_SIZE;
    std::vector<DATAREC> records(n);
    if (n > 0) std::memcpy(records.data(), book.data(), n * REC_SIZE);
    auto where = [](size_t r, size_t offset) {
        return "record " + std::to_string(r) + ", offset " + std::to_string(offset) + ": ";
    };
    for (size_t r = 0; r < n; ++r) {
        char *rec = reinterpret_cast<char *>(&records[r]);
        const size_t base = r * REC_SIZE;
        for (const Field &f : kFields) {
            char *field = rec + f.offset;
            const size_t size = static_cast<size_t>(f.size);
            int length = FieldLength(field, f.size);
            if (length == f.size) {
                // The NUL replaces the field's last character; the other fields must keep their
                // offsets, so there is no room to add one.
                field[size - 1] = '\0';
                out.changes.push_back(where(r, base + static_cast<size_t>(f.offset) + size - 1) + "NUL put at the end of " +
                                      f.label);
                continue;
            }
            size_t after = static_cast<size_t>(length) + 1;
            size_t stray = FirstNonZero(field, after, size);
            if (stray < size) {
                // Clears the whole rest of the field, though the message names only the first
                // stray byte. A text of 5 bytes in a field of 34 has bytes 6 to 33 zeroed.
                std::memset(field + after, 0, size - after);
                out.changes.push_back(where(r, base + static_cast<size_t>(f.offset) + stray) + "bytes after the NUL of " +
                                      f.label + " cleared");
            }
        }
        size_t future = FirstNonZero(rec, kFutureOffset, kFutureOffset + kFutureSize);
        if (future < kFutureOffset + kFutureSize) {
            std::memset(rec + kFutureOffset, 0, kFutureSize);
            out.changes.push_back(where(r, base + future) + "the future field cleared");
        }
    }
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t{0});
    // Runs after the fields are mended, so it compares the names that will be written. Records of
    // equal names must keep their order, hence the stable sort; sorting indexes also shows which
    // places changed.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return CompareNames(records[a].name, records[b].name) < 0; });
    size_t moved = 0;
    out.book.reserve(n * REC_SIZE);
    for (size_t k = 0; k < n; ++k) {
        // Counts places that now hold another record: bringing the last of three to the front
        // gives the order 2, 0, 1 and counts 3.
        moved += order[k] != k;
        out.book.append(reinterpret_cast<const char *>(&records[order[k]]), REC_SIZE);
    }
    if (moved > 0) out.changes.push_back(std::to_string(moved) + " records moved to put the book in name order");
    out.excess.assign(book.substr(n * REC_SIZE, whole - n * REC_SIZE));
    out.tail.assign(book.substr(whole));
    return out;
}

}  // namespace book
