// vCard as RFC 6350 has it (4.0; 3.0 is read as well): content lines folded
// at 75 octets, text values with their backslash escapes.
#ifndef BOOK_VCARD_H
#define BOOK_VCARD_H

#include <string>
#include <string_view>
#include <vector>

#include "book/chunks.h"
#include "book/entry.h"

namespace book {

// The cards of a vCard text: FN as the name; the first or preferred ADR as the
// address (its street values as the two address lines, locality, region,
// postal code and country as the city line); the first or preferred TEL as the
// phone; each NOTE's lines as note lines. Other properties are passed over.
// False with the error for text that is not UTF-8, a content line without a
// colon, a line outside BEGIN:VCARD ... END:VCARD, a card without END or
// VERSION, or a version other than 3.0 and 4.0.
bool ReadVcards(Chunks &input, const EntrySink &take, InputError &error);
bool ReadVcards(std::string_view text, const EntrySink &take, InputError &error);
bool ReadVcards(std::string_view text, std::vector<Entry> &entries, InputError &error);

// One vCard 4.0 with FN, ADR, TEL and NOTE (those that are not empty), folded
// and escaped, with CR LF line ends.
void AppendVcard(std::string &out, const Entry &entry);

}  // namespace book

#endif
