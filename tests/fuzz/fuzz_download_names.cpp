// Any name a board gives a file, and any book name, land as a plain name in
// the download folder: no path part, no leading dot or blank, no control
// character, at most 100 bytes, never one of the program's files in any
// letter case, never a name the folder has.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <strings.h>

#include "dialler/downloads.h"

namespace {

struct Taken {
    unsigned mask;  // the first candidates the folder "has" already
    int asked;
};

int TakenByMask(const char *, void *context) {
    Taken *t = static_cast<Taken *>(context);
    int n = t->asked++;
    return n < 16 && ((t->mask >> n) & 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    const int out_size = 1 + data[0] % 130;
    Taken taken{static_cast<unsigned>(data[1]) | static_cast<unsigned>(data[2]) << 8, 0};
    std::string rest(reinterpret_cast<const char *>(data + 3), size - 3);
    std::string::size_type cut = rest.find('\0');
    std::string far = rest.substr(0, cut);
    std::string book = cut == std::string::npos ? "" : rest.substr(cut + 1, 12);
    book = book.substr(0, book.find('\0'));

    char safe[130];
    if (SafeName(far.c_str(), safe, out_size) != 0) {
        if (safe[0] != '\0') __builtin_trap();
        return 0;
    }
    size_t n = std::strlen(safe);
    if (n == 0 || n >= static_cast<size_t>(out_size) || n > 100) __builtin_trap();
    if (safe[0] == '.' || safe[0] == ' ') __builtin_trap();
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(safe[i]);
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) __builtin_trap();
    }

    const char *books[] = {book.c_str(), nullptr};
    char name[160];
    const char *suffix = data[1] & 1 ? ".part" : "";
    if (LandingName(safe, suffix, books, TakenByMask, &taken, name, sizeof name) != 0) return 0;
    if (ProgramsFile(name, books)) __builtin_trap();
    for (const char *own : {"TALVERO.DAT", "SPECIAL.DAT", "TALVERO.CFG", "TALVERO.POS", "TALVERO.$$$"})
        if (!strcasecmp(name, own)) __builtin_trap();
    if (!book.empty() && !strcasecmp(name, book.c_str())) __builtin_trap();
    if (std::strchr(name, '/') || name[0] == '.') __builtin_trap();
    int last = taken.asked - 1;  // the candidate taken was reported free
    if (last < 16 && ((taken.mask >> last) & 1)) __builtin_trap();
    if (std::strncmp(name, safe, n) != 0) __builtin_trap();
    return 0;
}
