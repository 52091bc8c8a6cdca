// The same input read whole and a piece at a time: the readers must give the
// same entries and the same error.
#ifndef TESTS_BOOK_READ_ALIKE_H
#define TESTS_BOOK_READ_ALIKE_H

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "book/chunks.h"
#include "book/entry.h"

namespace book {

// `read` is a reader over its Chunks; `whole` reads the text in one piece.
inline void ExpectReadAlike(const std::string &text, bool valid, size_t at_least,
                            const std::function<bool(Chunks &, const EntrySink &, InputError &)> &read) {
    std::vector<Entry> whole, pieces;
    InputError whole_error, pieces_error;
    Chunks all(text);
    bool whole_ok = read(all, [&](Entry &e) { whole.push_back(e); }, whole_error);
    std::istringstream in(text);
    Chunks input(in);
    bool pieces_ok = read(input, [&](Entry &e) { pieces.push_back(e); }, pieces_error);
    EXPECT_EQ(whole_ok, valid);
    EXPECT_EQ(pieces_ok, whole_ok);
    EXPECT_EQ(pieces_error.offset, whole_error.offset);
    EXPECT_EQ(pieces_error.where, whole_error.where);
    EXPECT_EQ(pieces_error.message, whole_error.message);
    ASSERT_EQ(pieces.size(), whole.size());
    ASSERT_GE(whole.size(), at_least);
    for (size_t k = 0; k < whole.size(); ++k) {
        ASSERT_EQ(pieces[k].where, whole[k].where) << k;
        ASSERT_EQ(pieces[k].name, whole[k].name) << k;
        ASSERT_EQ(pieces[k].phone, whole[k].phone) << k;
        ASSERT_EQ(pieces[k].notes, whole[k].notes) << k;
    }
    EXPECT_EQ(whole.back().phone, std::to_string(whole.size() - 1));
}

}  // namespace book

#endif
