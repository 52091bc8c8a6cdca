// Import places each record where the program's own save puts it: the same
// records saved one by one through SaveRecord give the same book, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "book/place.h"
#include "records/record.h"
#include "records/book_ops.h"
#include "records/save.h"

using namespace testing_support;

namespace {

// The book after saving `added` one after the other in the running program.
std::string SavedOneByOne(const std::string *book, const std::vector<DATAREC> &added) {
    BookRun run;
    run.Run(book, [&] {
        for (const DATAREC &r : added) {
            SetNewRec(r);
            SaveRecord();
        }
    });
    EXPECT_TRUE(run.messages.empty());
    return run.Book();
}

// Names that often compare equal ignoring case, and the underscore that sorts
// after Z.
std::vector<DATAREC> RandomRecords(std::mt19937 &rng, int count, int tag) {
    const char *names[] = {"ann", "Ann", "ANN", "bob", "Bob", "Smith", "smithers", "Smith_", "Smithz", "zed", "Z"};
    std::vector<DATAREC> out;
    for (int i = 0; i < count; ++i) {
        std::string name = names[rng() % std::size(names)];
        out.push_back(Record(name, "tag " + std::to_string(tag) + "-" + std::to_string(i)));
    }
    return out;
}

TEST(Place, AsTheProgramSavesIntoBooksInOrderOrNot) {
    std::mt19937 rng(6);
    DATAREC wide = Record("");
    std::memset(wide.name, 'S', 34);  // a name without its NUL
    struct Case { const char *what; std::vector<DATAREC> book; std::string tail; int added; };
    std::vector<DATAREC> shuffled = RandomRecords(rng, 70, 0);
    std::vector<DATAREC> sorted = shuffled;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const DATAREC &a, const DATAREC &b) { return CompareNames(a.name, b.name) < 0; });
    std::vector<DATAREC> damaged = sorted;
    damaged.insert(damaged.begin() + 20, wide);
    const Case cases[] = {
        {"empty book", {}, "", 40},
        {"one record", {Record("Mike")}, "", 5},
        {"in order across chunks", sorted, "", 40},
        {"out of order", shuffled, "", 40},
        {"with a name without NUL", damaged, "", 30},
        {"with an incomplete tail", sorted, std::string(100, 'A'), 20},
        {"only an incomplete tail", {}, std::string(200, '\0'), 10},
        {"a numbered book of 33", NumberedBook(33), "", 10},
    };
    int tag = 1;
    for (const Case &c : cases) {
        std::vector<DATAREC> added = RandomRecords(rng, c.added, tag++);
        if (c.book.size() == 33) added.push_back(Record("Person 00031a"));  // on a chunk's last record
        std::string bytes = BookBytes(c.book) + c.tail;
        EXPECT_TRUE(book::PlaceRecords(bytes, added) == SavedOneByOne(&bytes, added)) << c.what;
    }
}

TEST(Place, IntoAMissingBook) {
    std::mt19937 rng(7);
    std::vector<DATAREC> added = RandomRecords(rng, 25, 1);
    EXPECT_TRUE(book::PlaceRecords("", added) == SavedOneByOne(nullptr, added));
}

}  // namespace
