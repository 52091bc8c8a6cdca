// talvero-book import on large books, each beside the floor measured on the
// resulting book in the same run: one read and one flushed write of it (dd
// with conv=fsync). Importing costs one read and one write of the book however
// many entries there are, so the ratio stays near 1.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "book/cli.h"
#include "book/csv.h"
#include "measure.h"
#include "talvero.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Seconds;
using bench::TimeCommand;
constexpr int kRounds = 7;



std::vector<std::string> Fields(int i) {
    char name[34];
    std::snprintf(name, sizeof name, "Person %05d", i);
    return {name, "Street " + std::to_string(i), "", "Springfield, IL 62704", "555-" + std::to_string(1000 + i % 9000),
            "met at the fair in " + std::to_string(1990 + i % 30), "", "", "", ""};
}

void WriteText(const std::filesystem::path &path, const std::string &text) {
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Entries numbered from `numbers`, in a shuffled order as another program might
// list them.
std::string Csv(std::vector<int> numbers) {
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(42));
    std::string text;
    book::AppendCsvRow(text, {"name", "address1", "address2", "csz", "phone", "note1", "note2", "note3", "note4", "note5"});
    for (int i : numbers) book::AppendCsvRow(text, Fields(i));
    return text;
}

std::string Book(const std::vector<int> &numbers) {
    std::string bytes(numbers.size() * sizeof(DATAREC), '\0');
    for (size_t k = 0; k < numbers.size(); ++k) {
        auto *r = reinterpret_cast<DATAREC *>(bytes.data() + k * sizeof(DATAREC));
        std::vector<std::string> f = Fields(numbers[k]);
        std::memcpy(r->name, f[0].data(), f[0].size());
        std::memcpy(r->address1, f[1].data(), f[1].size());
        std::memcpy(r->csz, f[3].data(), f[3].size());
        std::memcpy(r->phone, f[4].data(), f[4].size());
        std::memcpy(r->notes[0], f[5].data(), f[5].size());
    }
    return bytes;
}

struct Figures {
    double import_s, floor_s;
    size_t bytes;
};

// Each round starts from `before` (none: no book) and imports `csv`.
Figures Measure(const std::filesystem::path &dir, const std::string *before, const std::string &csv) {
    std::filesystem::path book = dir / "TALVERO.DAT", input = dir / "in.csv";
    WriteText(input, csv);
    std::vector<double> import, floor;
    for (int i = 0; i < kRounds; ++i) {
        std::filesystem::remove(book);
        if (before) WriteText(book, *before);
        std::istringstream in;
        std::ostringstream out, err;
        auto start = Clock::now();
        int code = book::BookMain({"import", "--format", "csv", input.string(), book.string()}, in, out, err);
        import.push_back(Seconds(Clock::now() - start));
        if (code != 0) std::fprintf(stderr, "import failed (%d): %s", code, err.str().c_str());
        floor.push_back(TimeCommand("dd if=" + book.string() + " of=" + (dir / "COPY").string() +
                                    " bs=12288 conv=fsync status=none"));
    }
    std::filesystem::remove(dir / "COPY");
    return {Median(import), Median(floor), static_cast<size_t>(std::filesystem::file_size(book))};
}

void Print(const char *what, const Figures &f) {
    double ratio = f.import_s / f.floor_s;
    std::printf("%-38s %8.2f ms  floor %7.2f ms (%.1f MB)  %.2f x floor  (target <= 1.5)  %s\n", what,
                f.import_s * 1e3, f.floor_s * 1e3, static_cast<double>(f.bytes) / 1e6, ratio,
                ratio <= 1.5 ? "ok" : "OVER");
}

}  // namespace

int main() {
    char pattern[] = "/tmp/talvero-bench-book-XXXXXX";
    std::filesystem::path dir = mkdtemp(pattern);

    std::vector<int> all(32767);
    for (int i = 0; i < 32767; ++i) all[static_cast<size_t>(i)] = i;
    Figures empty = Measure(dir, nullptr, Csv(all));

    // 31 000 records in the book, 1 000 entries falling between them.
    std::vector<int> in_book, added;
    for (int i = 0; i < 32000; ++i) (i % 32 == 7 ? added : in_book).push_back(i);
    std::string before = Book(in_book);
    Figures big = Measure(dir, &before, Csv(added));
    std::filesystem::remove_all(dir);

    std::printf("floor: dd bs=12288 conv=fsync of the resulting book; medians of %d rounds\n", kRounds);
    Print("import 32767 entries into an empty book", empty);
    Print("import 1000 entries into 31000 records", big);
    return 0;
}
