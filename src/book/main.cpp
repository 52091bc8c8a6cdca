// talvero-book: export, import, check and repair phone books from the shell.
#include <iostream>
#include <string>
#include <vector>

#include "book/cli.h"
#include "book/locale_text.h"

int main(int argc, char *argv[]) {
    std::ios::sync_with_stdio(false);
    book::SetTerminalCodeset(book::LocaleCodeset());
    std::vector<std::string> args(argv + 1, argv + argc);
    return book::BookMain(args, std::cin, std::cout, std::cerr);
}
