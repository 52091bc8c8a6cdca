// vCard: read as the real files are (2.1, 3.0 and 4.0; RFC 2426, RFC 6350
// and the 2.1 habits of phones), written as the RFCs have it.
#ifndef BOOK_VCARD_H
#define BOOK_VCARD_H

#include <string>
#include <string_view>
#include <vector>

#include "book/chunks.h"
#include "book/entry.h"

namespace book {

// The cards of a vCard text: FN (or, without one, the name built from N) as
// the name; the first or preferred ADR as the address (its street values as
// the two address lines, locality, region, postal code and country as the
// city line); the first or preferred TEL as the phone, else a telnet: or ssh:
// URL; each NOTE's lines as note lines. Other properties are passed over.
// Folded lines of every version, quoted-printable (with its soft line
// breaks) and base64 values and their CHARSET are read; a card without
// VERSION is read as 3.0. A card that still cannot be read (no END:VCARD, a
// line without a colon, a value that is not text) is passed over with a
// warning naming it (and handed on as an unreadable entry, which import
// counts as refused), and so is text outside the cards. False with the error
// only for input that holds text but no card at all.
bool ReadVcards(Chunks &input, const EntrySink &take, std::vector<std::string> &warnings, InputError &error);
bool ReadVcards(std::string_view text, const EntrySink &take, std::vector<std::string> &warnings,
                InputError &error);
bool ReadVcards(std::string_view text, std::vector<Entry> &entries, std::vector<std::string> &warnings,
                InputError &error);

enum class VcardVersion { v3, v4 };

// One vCard with UID (when `uid` is not empty), FN, N, ADR, TEL (or URL for a
// phone field that names a host) and NOTE, those that are not empty, folded
// at 75 octets and escaped, with CR LF line ends.
void AppendVcard(std::string &out, const Entry &entry, VcardVersion version = VcardVersion::v3,
                 const std::string &uid = "");

}  // namespace book

#endif
