// Any bytes as a book, through `talvero-book check` and `repair` as the
// command runs them on a file: check calls a book sound exactly when repair
// has nothing to do, and then repair leaves it byte for byte; a repaired book
// is always sound, holds every whole record (the rest set aside in BOOK.bad,
// as it stood) and needs no second repair.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "book/check.h"
#include "book/cli.h"
#include "fuzz/fuzz_folder.h"
#include "talvero.h"

namespace {

using fuzz_folder::Slurp;
using fuzz_folder::Spill;

std::string g_dir;

int Run(const char *command, const std::string &path, std::string &said) {
    std::istringstream in;
    std::ostringstream out, err;
    int code = book::BookMain({command, path}, in, out, err);
    said = out.str();
    return code;
}

// A record's worth of input goes a long way: the first byte may ask for the
// input to be laid down again, so that books of many records come up.
std::string Book(const uint8_t *data, size_t size) {
    std::string bytes(reinterpret_cast<const char *>(data), size);
    if (size > 1 && data[0] == 0xB0) {
        std::string one = bytes.substr(2);
        bytes.clear();
        for (int i = 0; i < data[1] % 16 + 1; ++i) bytes += one;
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    g_dir = fuzz_folder::Make("fuzz_book_check");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string bytes = Book(data, size);
    const std::string path = g_dir + "BOOK.DAT", bad = path + ".bad";

    // The functions under the commands first.
    book::Repair r = book::RepairBook(bytes);
    bool sound = book::CheckBook(bytes).empty();
    bool nothing = r.changes.empty() && r.excess.empty() && r.tail.empty();
    if (sound != nothing) __builtin_trap();
    if (sound && r.book != bytes) __builtin_trap();
    if (!book::CheckBook(r.book).empty()) __builtin_trap();
    if (r.book.size() + r.excess.size() + r.tail.size() != bytes.size()) __builtin_trap();
    if (r.excess + r.tail != bytes.substr(r.book.size())) __builtin_trap();
    book::Repair again = book::RepairBook(r.book);
    if (!again.changes.empty() || again.book != r.book) __builtin_trap();

    // The commands on the file.
    Spill(path, bytes.data(), bytes.size());
    std::string said;
    int checked = Run("check", path, said);
    if (checked != (sound ? book::EXIT_DONE : book::EXIT_PROBLEMS)) __builtin_trap();
    if (Run("repair", path, said) != book::EXIT_DONE) __builtin_trap();
    if ((said == path + ": nothing to repair\n") != sound) __builtin_trap();
    std::string mended = Slurp(path);
    if (mended != r.book) __builtin_trap();
    if (Slurp(bad) != r.excess + r.tail) __builtin_trap();
    if (Run("check", path, said) != book::EXIT_DONE) __builtin_trap();
    if (Run("repair", path, said) != book::EXIT_DONE || said != path + ": nothing to repair\n") __builtin_trap();
    if (Slurp(path) != mended) __builtin_trap();
    ::unlink(path.c_str());
    ::unlink(bad.c_str());
    return 0;
}
