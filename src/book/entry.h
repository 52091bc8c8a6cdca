// An address-book entry as the CSV and vCard readers and writers see it: the
// record's fields as UTF-8 text, before or after code page 437.
#ifndef BOOK_ENTRY_H
#define BOOK_ENTRY_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace book {

struct Entry {
    std::string where;  // "line 12" or "card 3 (line 40)": how messages name it
    std::string name, address1, address2, csz, phone;
    std::vector<std::string> notes;  // lines, any number of them
    int left_out = 0;                // further phone numbers and addresses not taken
    bool unreadable = false;         // a card passed over (its reader said why): refused
};

// Where a reader hands each entry as soon as it is complete; the entry may be
// moved from.
using EntrySink = std::function<void(Entry &)>;

// Why an input is not valid: where, and the byte offset in the file.
struct InputError {
    size_t offset = 0;
    std::string where;
    std::string message;
};

}  // namespace book

#endif
