// Text for the user's terminal, in the encoding its locale names.
#ifndef BOOK_TERMINAL_H
#define BOOK_TERMINAL_H

#include <string>

namespace book {

// The encoding of LC_CTYPE as the environment sets it ("UTF-8", "ISO-8859-1").
std::string LocaleCodeset();

// Sets the encoding that Show converts to; UTF-8 when `codeset` names it,
// else through iconv with transliteration, '?' for what has no form there.
void SetTerminalCodeset(const std::string &codeset);

// UTF-8 text in the terminal's encoding.
std::string Show(const std::string &utf8);

}  // namespace book

#endif
