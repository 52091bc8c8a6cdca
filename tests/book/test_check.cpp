// check on damaged books, and repair keeping every whole record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "book/check.h"
#include "records/record.h"
#include "support/harness.h"

using namespace testing_support;
using book::CheckBook;
using book::Problem;
using book::RepairBook;

namespace {

// Flattens each problem to "record @offset text" so that a whole report can be compared at once
// and a mismatch prints readably. Record -1 marks a problem that belongs to the file rather than
// to one record.
std::vector<std::string> Lines(const std::vector<Problem> &problems) {
    std::vector<std::string> out;
    out.reserve(problems.size());
    for (const Problem &p : problems)
        out.push_back(std::to_string(p.record) + " @" + std::to_string(p.offset) + " " + p.text);
    return out;
}

// Starts from a well-formed record, so the damage done by the callback is the sole reason for a
// report. The parameter is a plain function pointer, which means the lambdas passed in cannot
// capture anything.
DATAREC Damaged(const std::string &name, void (*damage)(DATAREC &)) {
    DATAREC r = Record(name, "1 Main St", "", "City", "555");
    damage(r);
    return r;
}

// One damaged file image with the exact report expected for it, in the order CheckBook gives its
// problems.
struct Book {
    const char *what;
    std::string bytes;
    std::vector<std::string> problems;
};

// The expected offsets are record number times 384 plus the field's offset in DATAREC. The fifth
// note line of record 1, for example, is at 384 + 170 + 4 * 41 = 718, and byte 20 of the phone in
// record 0 at 136 + 20 = 156.
std::vector<Book> DamagedBooks() {
    DATAREC a = Record("Abel"), b = Record("Baker"), c = Record("Carter");
    return {
        {"in order, with the program's blank-filled fields", [] {
             DATAREC blank = Record("Dora");
             std::memset(blank.phone, ' ', 33);
             return BookBytes({Record("Abel"), Record("abel"), blank});
         }(), {}},
        {"a name without NUL", BookBytes({a, Damaged("", [](DATAREC &r) { std::memset(r.name, 'B', 34); }), c}),
         {"1 @384 name has no NUL"}},
        {"a note line without NUL", BookBytes({a, Damaged("Bo", [](DATAREC &r) { std::memset(r.notes[4], 'x', 41); })}),
         {"1 @718 note line 5 has no NUL"}},
        {"bytes after the NUL", BookBytes({Damaged("Al", [](DATAREC &r) { r.phone[20] = 'j'; }), b}),
         {"0 @156 phone holds bytes after its NUL"}},
        {"future not zero", BookBytes({a, b, Damaged("Cy", [](DATAREC &r) { r.future[3] = 1; })}),
         {"2 @1146 the future field is not zero"}},
        {"out of order", BookBytes({c, a, b, Record("ABEL")}),
         {"1 @384 out of name order: \"Abel\" after \"Carter\"", "3 @1152 out of name order: \"ABEL\" after \"Baker\""}},
        {"an incomplete tail", BookBytes({a, b}) + std::string(100, 'z'),
         {"-1 @768 an incomplete record of 100 bytes at the end (the length 868 is not a multiple of 384)"}},
        {"only a tail", std::string(10, '\0'),
         {"-1 @0 an incomplete record of 10 bytes at the end (the length 10 is not a multiple of 384)"}},
        {"several in one record", BookBytes({b, Damaged("Al", [](DATAREC &r) {
             // Damage to fields is reported in field order, at 384 + 102, 384 + 170 + 39 and 384 +
             // 375 + 8. The order problem comes after them although its offset, the start of the
             // record, is the lowest.
             std::memset(r.csz, 'q', 34);
             r.notes[0][39] = '.';
             r.future[8] = 'f';
         })}),
         {"1 @486 csz has no NUL", "1 @593 note line 1 holds bytes after its NUL", "1 @767 the future field is not zero",
          "1 @384 out of name order: \"Al\" after \"Baker\""}},
    };
}

TEST(Check, FindsEveryKindOfDamageWithRecordAndOffset) {
    for (const Book &b : DamagedBooks()) EXPECT_EQ(Lines(CheckBook(b.bytes)), b.problems) << b.what;
}

TEST(Check, MoreThan32767RecordsIsAProblem) {
    // One record over the limit. The reported offset is where the first surplus record starts,
    // 32767 * 384 = 12582528.
    std::string bytes = BookBytes(NumberedBook(MAX_RECORDS + 1));
    EXPECT_EQ(Lines(CheckBook(bytes)), (std::vector<std::string>{"-1 @12582528 32768 records, more than 32767"}));
}

// Repair keeps every whole record: each repaired record is its original with
// only the damage undone, and nothing is lost or made up.
TEST(Repair, KeepsEveryWholeRecordAndLeavesABookCheckAccepts) {
    for (const Book &b : DamagedBooks()) {
        book::Repair r = RepairBook(b.bytes);
        EXPECT_TRUE(CheckBook(r.book).empty()) << b.what;
        // A tail is handed back in r.tail and not listed as a change. The books here that have a
        // tail have no other damage, so their change list must be empty.
        EXPECT_EQ(r.changes.empty(), b.problems.empty() || b.bytes.size() % 384 != 0) << b.what;
        size_t whole = b.bytes.size() / 384;
        EXPECT_EQ(r.book.size(), whole * 384) << b.what;
        EXPECT_EQ(r.tail, b.bytes.substr(whole * 384)) << b.what;
        // Each original record, mended as documented, is in the result as often as before.
        std::vector<std::string> mended, got;
        // Repair may reorder records, so both sides are collected and sorted before they are
        // compared. That the result is in name order is already covered by CheckBook above.
        for (size_t k = 0; k < whole; ++k) {
            DATAREC rec;
            std::memcpy(&rec, b.bytes.data() + k * 384, 384);
            auto fix = [](char *f, int size) {
                // The final NUL has to be set first: it gives strnlen an end to find in a field
                // without one, at the cost of the field's last character. Everything behind the
                // first NUL is then zeroed.
                f[size - 1] = '\0';
                size_t n = strnlen(f, static_cast<size_t>(size));
                std::memset(f + n, 0, static_cast<size_t>(size) - n);
            };
            for (char *f : {rec.name, rec.address1, rec.address2, rec.csz, rec.phone}) fix(f, 34);
            for (auto &line : rec.notes) fix(line, 41);
            std::memset(rec.future, 0, sizeof rec.future);
            mended.emplace_back(reinterpret_cast<const char *>(&rec), 384);
            got.push_back(r.book.substr(k * 384, 384));
        }
        std::sort(mended.begin(), mended.end());
        std::sort(got.begin(), got.end());
        EXPECT_TRUE(mended == got) << b.what;
    }
}

// Three spellings of one name differ in their address, which shows whether the sort keeps their
// order. The unterminated name is mended at 4 * 384 + 33 = 1569. Five records count as moved
// because only s2, at index 3, ends up where it began.
TEST(Repair, SortsStablyAndSaysWhatItChanged) {
    DATAREC s1 = Record("smith", "first"), s2 = Record("SMITH", "second"), s3 = Record("Smith", "third");
    DATAREC a = Record("Abel"), z = Record("Zed");
    DATAREC bad = Record("Mo");
    std::memset(bad.name, 'M', 34);
    book::Repair r = RepairBook(BookBytes({z, s1, a, s2, bad, s3}));
    DATAREC fixed = bad;
    fixed.name[33] = '\0';
    EXPECT_TRUE(r.book == BookBytes({a, fixed, s1, s2, s3, z})) << "equal names keep their order";
    EXPECT_EQ(r.changes, (std::vector<std::string>{"record 4, offset 1569: NUL put at the end of name",
                                                   "5 records moved to put the book in name order"}));
}

}  // namespace

TEST(Check, RepairSetsTheRecordsPastThe32767thAsideAsTheyStood) {
    // Three records too many, a swapped pair at the front and a 4-byte tail exercise sorting,
    // excess and tail in one repair.
    std::vector<DATAREC> records = NumberedBook(MAX_RECORDS + 3);
    std::swap(records[0], records[1]);  // one mend in the part that stays
    std::string bytes = BookBytes(records) + "tail";
    book::Repair r = RepairBook(bytes);
    // Built from the swapped list and then swapped back, so it is the expected book: the first
    // 32767 records in name order, without the last three.
    std::vector<DATAREC> kept(records.begin(), records.begin() + MAX_RECORDS);
    std::swap(kept[0], kept[1]);
    EXPECT_TRUE(r.book == BookBytes(kept));
    EXPECT_TRUE(r.excess == BookBytes(std::vector<DATAREC>(records.end() - 3, records.end())));
    EXPECT_EQ(r.tail, "tail");
    EXPECT_TRUE(CheckBook(r.book).empty());
}
