// Finding what is wrong with a book, and mending it.
#ifndef BOOK_CHECK_H
#define BOOK_CHECK_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace book {

struct Problem {
    long record;    // -1 for the book as a whole (its length)
    size_t offset;  // the byte the problem is at
    std::string text;
};

// Every departure from the book as the program writes it: a length that is
// not a multiple of 384, a text field without its NUL, bytes other than NUL
// after a field's NUL, a `future` field not zero, a record whose name sorts
// before its predecessor's, more than 32 767 records. `show` turns a name's
// UTF-8 into the terminal's encoding.
std::vector<Problem> CheckBook(std::string_view book, std::string (*show)(const std::string &) = nullptr);

struct Repair {
    std::string book;    // the mended book, whole records only, at most 32 767
    std::string excess;  // the records past the 32 767th, as they stood
    std::string tail;    // the incomplete last record, when there was one
    std::vector<std::string> changes;
};

// A book that CheckBook accepts, with every whole record: a missing NUL put
// at the field's last byte, bytes after a NUL and the `future` field cleared,
// the records put in name order by a stable sort; the records past the
// 32 767th and the incomplete tail taken out. `changes` (the tail aside) is empty when the book needed nothing.
Repair RepairBook(std::string_view book);

}  // namespace book

#endif
