// Saving, deleting and a fruitless search on a full book, each beside the
// floor measured on the same file in the same run: one read and one flushed
// write of the book (dd with conv=fsync) for the rewrites, grep for the search.
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/headless_host.h"
#include "pc/bios/keymap.h"
#include "pc/machine.h"
#include "pc/bios/process.h"
#include "records/delete.h"
#include "records/save.h"
#include "screen/keys.h"
#include "shell/talvero.h"
#include "measure.h"
#include "run_program.h"
#include "talvero.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Seconds;
using bench::TimeCommand;
constexpr int kRecords = 32766;  // one short of full, so a save fits
constexpr int kRounds = 7;



void WriteBook(const std::filesystem::path &path) {
    std::vector<DATAREC> book(kRecords);
    // Zero-padded numbers keep the names in byte order, and i % 10000 keeps the phone's last part
    // at four digits: record 12345 gets "Person 12345" and "555-2345". No field holds "zzqqxx",
    // the text searched for later.
    for (int i = 0; i < kRecords; ++i) {
        std::memset(&book[static_cast<size_t>(i)], 0, sizeof(DATAREC));
        std::snprintf(book[static_cast<size_t>(i)].name, 34, "Person %05d", i);
        std::snprintf(book[static_cast<size_t>(i)].phone, 34, "555-%04d", i % 10000);
        std::snprintf(book[static_cast<size_t>(i)].notes[0], 41, "met at the fair in %d", 1990 + i % 30);
    }
    testing_support::WriteBook(path, book);
}

}  // namespace

int main() {
    char pattern[] = "/tmp/talvero-bench-XXXXXX";
    // mkdtemp fills in the X's in place, so the pattern has to be a writable array.
    std::filesystem::path dir = mkdtemp(pattern);
    std::filesystem::path book = dir / "TALVERO.DAT";
    WriteBook(book);
    std::string program = (dir / "talvero").string();

    std::vector<double> dd, grep, save, del, search;
    for (int i = 0; i < kRounds; ++i) {
        // The block size is 32 records of 384 bytes. conv=fsync makes dd wait until the copy is
        // flushed, so the time includes the disk and not just the page cache.
        dd.push_back(TimeCommand("dd if=" + book.string() + " of=" + (dir / "COPY").string() +
                                 " bs=12288 conv=fsync status=none"));
        grep.push_back(TimeCommand("grep -c -i -F zzqqxx " + book.string() + " >/dev/null", false));  // no match: exit 1
    }
    std::filesystem::remove(dir / "COPY");

    long rss_before = 0, rss_after = 0;
    pc::HeadlessHost host;
    host.then([&] {
        rss_before = bench::MaxRssKb();
        DATAREC added;
        std::memset(&added, 0, sizeof added);
        // In byte order this name falls between "Person 16000" and "Person 16001", near the middle
        // of the book.
        std::strcpy(added.name, "Person 16000x");
        // The book has room for one more record, so each save is paired with a delete that makes
        // room for the next round. The single reading t1 ends the save and starts the delete,
        // leaving no gap between them.
        for (int i = 0; i < kRounds; ++i) {
            std::memcpy(newrec, &added, sizeof added);
            auto t0 = Clock::now();
            SaveRecord();
            auto t1 = Clock::now();
            DeleteRecord();
            auto t2 = Clock::now();
            save.push_back(Seconds(t1 - t0));
            del.push_back(Seconds(t2 - t1));
        }
    });
    // Declared outside the loop because two separate steps capture it by reference: one sets it
    // before F4, the other reads it after Enter. The search time therefore includes handling the
    // typed keys.
    Clock::time_point started;
    for (int i = 0; i < kRounds; ++i) {
        host.then([&] { started = Clock::now(); }).key(KEY_F4).type("zzqqxx").key(KEY_ENTER);
        host.then([&] { search.push_back(Seconds(Clock::now() - started)); });
    }
    // The resident size read here is a peak, so the difference stays 0 if the operations never
    // exceed what was reached before them.
    host.then([&] { rss_after = bench::MaxRssKb(); }).key(KEY_ESC);
    // The medians below need this run first, since the steps fill save, del and search.
    bench::RunProgram(host, program);
    std::filesystem::remove_all(dir);

    double floor_rw = Median(dd), floor_grep = Median(grep);
    double s = Median(save), d = Median(del), f = Median(search);
    // 32766 * 384 is 12,582,144 bytes, printed as 12.6 MB.
    std::printf("book: %d records, %.1f MB\n", kRecords, kRecords * 384 / 1e6);
    std::printf("floor dd conv=fsync   %8.2f ms\n", floor_rw * 1e3);
    std::printf("floor grep -c -i -F   %8.2f ms\n", floor_grep * 1e3);
    // The ratio decides the verdict: 12 ms over a 10 ms floor gives 1.20 and "ok", 14 ms gives
    // 1.40 and "OVER". The exit code stays 0 either way.
    std::printf("save                  %8.2f ms  %.2f x floor  (target <= 1.3)  %s\n", s * 1e3, s / floor_rw,
                s / floor_rw <= 1.3 ? "ok" : "OVER");
    std::printf("delete                %8.2f ms  %.2f x floor  (target <= 1.3)  %s\n", d * 1e3, d / floor_rw,
                d / floor_rw <= 1.3 ? "ok" : "OVER");
    std::printf("search, no hit        %8.2f ms  %.2f x floor  (target <= 3)    %s\n", f * 1e3, f / floor_grep,
                f / floor_grep <= 3 ? "ok" : "OVER");
    std::printf("max RSS growth during the operations: %ld kB\n", rss_after - rss_before);
    return 0;
}
