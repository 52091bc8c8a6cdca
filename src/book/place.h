// Where import puts each record: where the program's save would.
#ifndef BOOK_PLACE_H
#define BOOK_PLACE_H

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "talvero.h"

namespace book {

// The book after saving each of `added` into it in turn as the program saves
// one record: before the first record, in file order, whose name compares
// greater than or equal, else after the last whole record (an incomplete tail
// stays at the end). In any book, in order or not, in O((n + m) log n).
std::string PlaceRecords(std::string_view book, std::span<const DATAREC> added);

// The same book as pieces to write one after the other: each record (384
// bytes of `book` or of `added`), then the tail if there is one.
std::vector<std::string_view> PlaceOrder(std::string_view book, std::span<const DATAREC> added);

}  // namespace book

#endif
