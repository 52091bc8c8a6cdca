/*
 * Converts between the book's single fields and the parts that other address formats use. Names
 * split at a lone comma and are joined again from their non-empty parts, street and city parts
 * fold into address lines, and a phone field that names a host becomes a URL and comes back from
 * one. PhoneAsUrl relies on UrlAsPhone to check a field that already has a scheme, so the two must
 * change together.
 */
#include "book/fields.h"

#include <strings.h>

#include <cctype>

namespace book {
namespace {

std::string Trim(const std::string &s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

bool StartsWithNoCase(const std::string &s, const char *prefix) {
    size_t n = std::char_traits<char>::length(prefix);
    return s.size() >= n && strncasecmp(s.c_str(), prefix, n) == 0;
}

bool IsPort(const std::string &s) {
    // At most five characters, so that std::stoi below cannot overflow; the range check then turns
    // away 0 and 65536.
    if (s.empty() || s.size() > 5) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return std::stoi(s) > 0 && std::stoi(s) < 65536;
}

bool IsIpv4(const std::string &s) {
    int parts = 0;
    size_t i = 0;
    // Runs once more with i equal to the size, so that a trailing dot yields an empty part:
    // "1.2.3.4." fails at i = 8 instead of passing with four parts.
    while (i <= s.size()) {
        size_t dot = s.find('.', i);
        if (dot == std::string::npos) dot = s.size();
        std::string part = s.substr(i, dot - i);
        if (part.empty() || part.size() > 3) return false;
        for (char c : part)
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        if (std::stoi(part) > 255) return false;
        ++parts;
        i = dot + 1;
    }
    return parts == 4;
}

// A host name: letters, digits, dots and hyphens, with a letter and a dot
// ("localhost" alone, like "1-800-FLOWERS", reads as a telephone number).
bool IsHostName(const std::string &s) {
    bool letter = false, dot = false;
    for (char c : s) {
        auto b = static_cast<unsigned char>(c);
        if (std::isalpha(b)) letter = true;
        else if (c == '.') dot = true;
        else if (!std::isdigit(b) && c != '-') return false;
    }
    return letter && dot && s.front() != '.' && s.front() != '-';
}

}  // namespace

NameParts SplitName(const std::string &name) {
    size_t comma = name.find(',');
    // A second comma, as in "Smith, John, Jr.", or an empty side, as in "Smith,", leaves the whole
    // name, untrimmed, as family.
    if (comma != std::string::npos && name.find(',', comma + 1) == std::string::npos) {
        std::string family = Trim(name.substr(0, comma)), given = Trim(name.substr(comma + 1));
        if (!family.empty() && !given.empty()) return {family, given};
    }
    return {name, ""};
}

std::string JoinNonEmpty(const std::vector<std::string> &parts, const char *with) {
    std::string out;
    for (const std::string &p : parts) {
        if (p.empty()) continue;
        if (!out.empty()) out += with;
        out += p;
    }
    return out;
}

std::string NameFromParts(const std::string &prefix, const std::string &given, const std::string &additional,
                          const std::string &family, const std::string &suffix) {
    return JoinNonEmpty({JoinNonEmpty({prefix, given, additional, family}, " "), suffix}, ", ");
}

void TakeStreet(Entry &e, const std::vector<std::string> &lines) {
    e.address1 = lines.empty() ? std::string() : lines[0];
    e.address2.clear();
    // Empty lines keep their place here: the lines "A", "" and "B" give ", B" as address2.
    for (size_t k = 1; k < lines.size(); ++k) {
        if (k > 1) e.address2 += ", ";
        e.address2 += lines[k];
    }
}

std::string CityLine(const std::string &locality, const std::string &region, const std::string &code,
                     const std::string &country) {
    return JoinNonEmpty({locality, JoinNonEmpty({region, code}, " "), country}, ", ");
}

bool PhoneAsUrl(const std::string &phone, std::string &url) {
    if (phone.find_first_of(" \t") != std::string::npos || phone.empty()) return false;
    if (StartsWithNoCase(phone, "ssh:") || StartsWithNoCase(phone, "telnet:")) {
        // Only what reads back as the same field.
        std::string back;
        url = phone;
        // url is already set even when this returns false, so go by the result. "ssh:user@host"
        // comes back whole and passes.
        return UrlAsPhone(url, back) && back == phone;
    }
    std::string host = phone;
    if (host[0] == '[') {
        size_t close = host.find(']');
        // close is 1 for "[]", which holds nothing to dial; what stands between the brackets is
        // not checked further.
        if (close == std::string::npos || close < 2) return false;
        std::string after = host.substr(close + 1);
        if (!after.empty() && (after[0] != ':' || !IsPort(after.substr(1)))) return false;
    } else {
        size_t colon = host.find(':');
        if (colon != std::string::npos) {
            if (host.find(':', colon + 1) != std::string::npos || !IsPort(host.substr(colon + 1))) return false;
            host.erase(colon);
        }
        if (host.empty() || (!IsIpv4(host) && !IsHostName(host))) return false;
    }
    url = "telnet://" + phone;
    return true;
}

bool UrlAsPhone(const std::string &url, std::string &phone) {
    // Tested ahead of "telnet:", which matches this form too and would keep the slashes in the
    // phone field.
    if (StartsWithNoCase(url, "telnet://")) {
        phone = url.substr(9);
        while (!phone.empty() && phone.back() == '/') phone.pop_back();
        return !phone.empty();
    }
    if (StartsWithNoCase(url, "ssh:") || StartsWithNoCase(url, "telnet:")) {
        phone = url;
        return true;
    }
    return false;
}

}  // namespace book
