/*
 * Turns UTF-8 text into the terminal's encoding. LocaleCodeset asks the environment for the
 * encoding's name, SetTerminalCodeset keeps it in two globals that must agree, and Show reads them
 * on each call. Until an encoding is set, Show returns its text unchanged.
 */
#include "book/locale_text.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <cerrno>
#include <clocale>

namespace book {
namespace {

std::string g_codeset = "UTF-8";
bool g_utf8 = true;

bool IsUtf8(const std::string &codeset) {
    return strcasecmp(codeset.c_str(), "UTF-8") == 0 || strcasecmp(codeset.c_str(), "UTF8") == 0;
}

}  // namespace

std::string LocaleCodeset() {
    // Without this call the program stays in the "C" locale, and nl_langinfo would not report the
    // environment's encoding.
    std::setlocale(LC_CTYPE, "");
    const char *codeset = nl_langinfo(CODESET);
    return codeset && *codeset ? codeset : "ANSI_X3.4-1968";
}

void SetTerminalCodeset(const std::string &codeset) {
    g_codeset = codeset;
    g_utf8 = IsUtf8(codeset);
}

std::string Show(const std::string &utf8) {
    if (g_utf8) return utf8;
    bool ascii = true;
    for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return utf8;
    std::string out;
    iconv_t cd = iconv_open((g_codeset + "//TRANSLIT").c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // No converter: ASCII, one '?' for each other character.
        for (char c : utf8) {
            auto b = static_cast<unsigned char>(c);
            // A byte of the form 10xxxxxx continues a character, so C3 A9 gives one '?' at C3 and
            // nothing at A9.
            if (b < 0x80) out += c;
            else if ((b & 0xC0) != 0x80) out += '?';
        }
        return out;
    }
    std::string in = utf8;
    char *src = in.data();
    size_t left = in.size();
    char buffer[256];
    while (left > 0) {
        char *dst = buffer;
        size_t room = sizeof buffer;
        size_t r = iconv(cd, &src, &left, &dst, &room);
        // Appended before the result is looked at, since iconv may convert part of the input and
        // then stop; when the buffer is full (E2BIG) the loop goes on with the rest.
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (r == static_cast<size_t>(-1) && errno == EILSEQ) {
            // A character without a form: '?' for it, then on past it.
            out += '?';
            ++src, --left;
            while (left > 0 && (static_cast<unsigned char>(*src) & 0xC0) == 0x80) ++src, --left;
        } else if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            break;
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace book
