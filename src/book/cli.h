// talvero-book: the command line over the book's readers, writers and checks.
#ifndef BOOK_CLI_H
#define BOOK_CLI_H

#include <iosfwd>
#include <string>
#include <vector>

namespace book {

constexpr int EXIT_DONE = 0;
constexpr int EXIT_PROBLEMS = 1;  // check found some
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_INPUT = 3;     // input unreadable or invalid, or every entry refused
constexpr int EXIT_WRITE = 4;     // the book could not be written; it is unchanged

// Runs one command; `args` without the program's name. Text for the user goes
// through Show (the terminal's encoding); exported files are UTF-8.
int BookMain(const std::vector<std::string> &args, std::istream &in, std::ostream &out, std::ostream &err);

}  // namespace book

#endif
