// Text between the book's code page 437 fields and UTF-8.
#ifndef BOOK_TEXT_H
#define BOOK_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace book {

// A field's text (up to its NUL, never past `size` bytes) in UTF-8, each byte
// as the glyph the screen shows for it.
std::string FieldToUtf8(const char *field, int size);

// Offset of the first byte that does not belong to well-formed UTF-8
// (overlong forms, surrogates and values past U+10FFFF included), or npos.
size_t FindInvalidUtf8(std::string_view text);

// Appends the code page 437 form of UTF-8 text. A character without one
// becomes '?' and is counted in `missing`; so is a control character, and a
// byte that is not UTF-8. Line breaks are the caller's business.
void AppendCp437(std::string &out, std::string_view text, int &missing);

// Text in the named character set ("ISO-8859-1", "windows-1252", "UTF-8")
// as UTF-8, through iconv; false for a set iconv does not know, a name that
// is more than letters, digits and "-_.:", or bytes that are not text in it.
bool CharsetToUtf8(std::string_view text, const std::string &charset, std::string &out);

// Whether the text holds a CR or an LF.
bool HasLineBreak(std::string_view text);

// The lines of a text split at CR LF, LF or CR; "a\n" is "a" and "".
std::vector<std::string_view> SplitLines(std::string_view text);

// Text with each line break (CR LF, LF or CR) replaced by one blank.
std::string JoinLines(std::string_view text);

}  // namespace book

#endif
