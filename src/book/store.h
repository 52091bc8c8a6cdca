// The book file as a whole: one read, and one write through the temp file and
// the crash-safe replacement that the program's own rewrites use.
#ifndef BOOK_STORE_H
#define BOOK_STORE_H

#include <string>
#include <string_view>
#include <vector>

namespace book {

// The file's bytes with one read. A missing file is an empty book when
// `missing_is_empty`; otherwise false with the reason in `error`.
bool LoadBook(const std::string &path, std::string &bytes, bool missing_is_empty, std::string &error);

// Where a rewrite of `path` is written before it takes the file's place.
std::string TempPathFor(const std::string &path);

// Writes `bytes` into the temp file beside `path`, flushes it and renames it
// over `path` in one step; false (reason in `error`) with `path` unchanged.
bool StoreFile(const std::string &path, std::string_view bytes, std::string &error);

// The same with the new contents given as pieces, written in their order.
bool StoreFile(const std::string &path, const std::vector<std::string_view> &pieces, std::string &error);

}  // namespace book

#endif
