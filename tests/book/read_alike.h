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
    std::vector<Entry> whole;
    InputError whole_error;
    Chunks all(text);
    bool whole_ok = read(all, [&](Entry &e) { whole.push_back(e); }, whole_error);
    EXPECT_EQ(whole_ok, valid);
    // Pieces of a few bytes put a seam inside every row and line.
    for (size_t piece : {size_t{1}, size_t{7}, Chunks::kPiece}) {
        std::vector<Entry> pieces;
        InputError pieces_error;
        std::istringstream in(text);
        Chunks input(in, piece);
        bool pieces_ok = read(input, [&](Entry &e) { pieces.push_back(e); }, pieces_error);
        EXPECT_EQ(pieces_ok, whole_ok) << piece;
        EXPECT_EQ(pieces_error.offset, whole_error.offset) << piece;
        EXPECT_EQ(pieces_error.where, whole_error.where) << piece;
        EXPECT_EQ(pieces_error.message, whole_error.message) << piece;
        ASSERT_EQ(pieces.size(), whole.size()) << piece;
        ASSERT_GE(whole.size(), at_least);
        for (size_t k = 0; k < whole.size(); ++k) {
            ASSERT_EQ(pieces[k].where, whole[k].where) << k << " " << piece;
            ASSERT_EQ(pieces[k].name, whole[k].name) << k << " " << piece;
            ASSERT_EQ(pieces[k].phone, whole[k].phone) << k << " " << piece;
            ASSERT_EQ(pieces[k].notes, whole[k].notes) << k << " " << piece;
        }
    }
    EXPECT_EQ(whole.back().phone, std::to_string(whole.size() - 1));
}

}  // namespace book

#endif
