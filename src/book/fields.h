// The book's fields in the shapes other address books keep them: a name in
// parts, an address in parts, a host to dial as a URL. The vCard and the CSV
// layouts share these, so that each format splits and joins alike.
#ifndef BOOK_FIELDS_H
#define BOOK_FIELDS_H

#include <string>
#include <vector>

#include "book/entry.h"

namespace book {

// The book's one name field as family and given name: "Smith, John" (one
// comma) is family "Smith", given "John"; any other name is all family, since
// a company or a board has no given name to guess at.
struct NameParts {
    std::string family, given;
};
NameParts SplitName(const std::string &name);

// A name from its parts as a phone shows it: "Dr. John Q. Smith, Jr.".
std::string NameFromParts(const std::string &prefix, const std::string &given, const std::string &additional,
                          const std::string &family, const std::string &suffix);

// The street lines as the two address lines: the first (empty or not), then
// the rest joined with ", ".
void TakeStreet(Entry &entry, const std::vector<std::string> &lines);

// The city line from the parts of an address: "Springfield, IL 62704, USA".
std::string CityLine(const std::string &locality, const std::string &region, const std::string &code,
                     const std::string &country);

// Joins the parts that are not empty.
std::string JoinNonEmpty(const std::vector<std::string> &parts, const char *with);

// A phone field the built-in modem dials as a host ("bbs.example.org:23",
// "[::1]:2323", "10.0.0.1") as the telnet: URL for it; one that already names
// its scheme ("ssh:user@host", "telnet://host") as it stands. False for a
// telephone number.
bool PhoneAsUrl(const std::string &phone, std::string &url);

// A telnet: or ssh: URL back as the phone field; false for other URLs.
bool UrlAsPhone(const std::string &url, std::string &phone);

}  // namespace book

#endif
