// Names for the cases of parameterised tests. ctest lists each case as
// Suite.Test/name, so a name that says what the case is, and stays the same
// from build to build, lets a failure be looked up and run again.
#ifndef SUPPORT_PARAM_NAME_H
#define SUPPORT_PARAM_NAME_H

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace support {

// `text` as a test name: letters and digits kept, anything else '_', at most
// `limit` characters.
inline std::string ParamName(std::string_view text, std::size_t limit = 60) {
    std::string name;
    for (char c : text.substr(0, limit)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name.empty() ? std::string("empty") : name;
}

// Bytes as hex digits, for cases that are byte strings.
inline std::string HexName(std::string_view bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string name;
    for (unsigned char c : bytes) {
        name += kDigits[c >> 4];
        name += kDigits[c & 15];
    }
    return name.empty() ? std::string("empty") : name;
}

}  // namespace support

#endif
