// talvero-book import on large books, each beside the floor measured on the
// resulting book in the same run: one read and one flushed write of it (dd
// with conv=fsync). Importing costs one read and one write of the book however
// many entries there are, so the ratio stays near 1.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "book/csv.h"
#include "measure.h"
#include "support/harness.h"
#include "talvero.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Seconds;

constexpr int kRounds = 7;

std::vector<std::string> Fields(int i) {
    char name[34];
    std::snprintf(name, sizeof name, "Person %05d", i);
    return {name, "Street " + std::to_string(i), "", "Springfield, IL 62704", "555-" + std::to_string(1000 + i % 9000),
            "met at the fair in " + std::to_string(1990 + i % 30), "", "", "", ""};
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
    std::vector<DATAREC> records;
    for (int i : numbers) {
        std::vector<std::string> f = Fields(i);
        records.push_back(testing_support::Record(f[0], f[1], f[2], f[3], f[4], {f[5]}));
    }
    return testing_support::BookBytes(records);
}

struct Figures {
    double import_s, floor_s;
    size_t bytes;
    long rss_kb;  // the import's peak resident size, as a process of its own
};

// Runs `argv` as a process of its own, from fork to its exit; its peak RSS.
double RunProcess(const std::vector<std::string> &argv, long &rss_kb) {
    std::vector<char *> args;
    args.reserve(argv.size() + 1);
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    double took = Seconds(Clock::now() - start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "%s failed\n", args[0]);
    rss_kb = usage.ru_maxrss;
    return took;
}

// Each round starts from `before` (none: no book) and imports `csv` with the
// program itself, a fresh process each time.
Figures Measure(const std::filesystem::path &dir, const std::string *before, const std::string &csv) {
    std::filesystem::path book = dir / "TALVERO.DAT", input = dir / "in.csv";
    testing_support::WriteFile(input, csv);
    std::vector<double> import, floor;
    std::vector<long> rss;
    for (int i = 0; i < kRounds; ++i) {
        std::filesystem::remove(book);
        if (before) testing_support::WriteFile(book, *before);
        long kb = 0;
        import.push_back(RunProcess({TALVERO_BOOK_PROGRAM, "import", "--format", "csv", input.string(), book.string()}, kb));
        rss.push_back(kb);
        long dd_kb = 0;
        floor.push_back(RunProcess({"/bin/dd", "if=" + book.string(), "of=" + (dir / "COPY").string(), "bs=12288",
                                    "conv=fsync", "status=none"},
                                   dd_kb));
    }
    std::filesystem::remove(dir / "COPY");
    return {Median(import), Median(floor), static_cast<size_t>(std::filesystem::file_size(book)), Median(rss)};
}

bool Print(const char *what, const Figures &f) {
    double ratio = f.import_s / f.floor_s;
    double rss_ratio = static_cast<double>(f.rss_kb) * 1024 / static_cast<double>(f.bytes);
    bool ok = ratio <= 1.3 && rss_ratio <= 2.0;
    std::printf("%-38s %8.2f ms  floor %7.2f ms (%.1f MB)  %.2f x floor (target <= 1.3)  "
                "max RSS %.1f MB, %.2f x the book (target <= 2)  %s\n",
                what, f.import_s * 1e3, f.floor_s * 1e3, static_cast<double>(f.bytes) / 1e6, ratio,
                static_cast<double>(f.rss_kb) / 1024, rss_ratio, ok ? "ok" : "OVER");
    return ok;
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

    std::printf("talvero-book import as a process of its own, timed from fork to exit; floor: dd bs=12288\n"
                "conv=fsync of the resulting book, also a process; medians of %d rounds\n", kRounds);
    bool ok = Print("import 32767 entries into an empty book", empty);
    ok = Print("import 1000 entries into 31000 records", big) && ok;
    if (!ok) std::printf("OUTSIDE TARGETS\n");
    return ok ? 0 : 1;
}
