// The book survives the process being killed at any moment of a rewrite.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <algorithm>
#include <memory>
#include <random>

#include "records/delete.h"
#include "records/record.h"
#include "records/save.h"
#include "real_program.h"
#include "support/harness.h"

using namespace testing_support;

namespace {

constexpr int kBook = 2000;
constexpr int kRuns = 300;
const char *kAdded = "Person 01000x";  // lands in the middle of the book

// In the child: save and delete one record for ever.
[[noreturn]] void Churn(Program &p) {
    p.host.then([] {
        const DATAREC added = Record(kAdded, "churn");
        for (;;) {
            std::memcpy(newrec, &added, sizeof(DATAREC));
            SaveRecord();
            DeleteRecord();  // the saved record is the current one
        }
    });
    p.Run();
    _exit(1);
}

// The book is whole and in order, and is the base book with or without the
// one record the child adds and removes.
::testing::AssertionResult IsBeforeOrAfter(const std::string &bytes, const std::vector<DATAREC> &base) {
    if (bytes.size() % sizeof(DATAREC) != 0)
        return ::testing::AssertionFailure() << "length " << bytes.size() << " is not whole records";
    size_t count = bytes.size() / sizeof(DATAREC);
    if (count != base.size() && count != base.size() + 1)
        return ::testing::AssertionFailure() << count << " records";
    const auto *records = reinterpret_cast<const DATAREC *>(bytes.data());
    size_t b = 0;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0 && CompareNames(records[i - 1].name, records[i].name) > 0)
            return ::testing::AssertionFailure() << "out of order at " << i;
        if (b < base.size() && std::memcmp(&records[i], &base[b], sizeof(DATAREC)) == 0) {
            ++b;
        } else if (Name(records[i]) != kAdded) {
            return ::testing::AssertionFailure() << "unexpected record " << i << ": " << Name(records[i]);
        }
    }
    if (b != base.size()) return ::testing::AssertionFailure() << "lost records";
    return ::testing::AssertionSuccess();
}

TEST(Crash, KilledAtRandomTheBookIsTheOldOrTheNewOneWhole) {
    std::vector<DATAREC> base = NumberedBook(kBook);
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> wait_us(0, 60'000);
    int grown = 0;
    // Four children at a time, each on a book of its own and killed at its own
    // moment; every other one's book is a link to a file in another folder.
    constexpr int kAtOnce = 4;
    for (int batch = 0; batch < kRuns / kAtOnce; ++batch) {
        std::vector<std::unique_ptr<Program>> programs;
        std::vector<std::unique_ptr<TempDir>> elsewhere;
        std::vector<std::filesystem::path> books;
        std::vector<std::pair<int, pid_t>> kills;  // (µs from the start, child)
        for (int i = 0; i < kAtOnce; ++i) {
            programs.push_back(std::make_unique<Program>());
            books.push_back(programs.back()->File("TALVERO.DAT"));
            if (i % 2 == 1) {
                elsewhere.push_back(std::make_unique<TempDir>());
                std::filesystem::path real = *elsewhere.back() / "real.dat";
                std::filesystem::create_symlink(real, books.back());
                books.back() = real;
            }
            WriteBook(books.back(), base);
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) Churn(*programs.back());
            kills.emplace_back(wait_us(random), child);
        }
        std::vector<std::pair<int, pid_t>> in_order = kills;
        std::sort(in_order.begin(), in_order.end());
        int slept = 0;
        for (auto [at, child] : in_order) {
            usleep(static_cast<useconds_t>(at - slept));
            slept = at;
            kill(child, SIGKILL);
        }
        for (int i = 0; i < kAtOnce; ++i) {
            int status = 0;
            waitpid(kills[static_cast<size_t>(i)].second, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself";
            std::string bytes = ReadFile(books[static_cast<size_t>(i)]);
            ASSERT_TRUE(IsBeforeOrAfter(bytes, base)) << "batch " << batch << ", child " << i;
            if (i % 2 == 1) {
                ASSERT_TRUE(std::filesystem::is_symlink(programs[static_cast<size_t>(i)]->File("TALVERO.DAT")))
                    << "batch " << batch << ", child " << i << ": the link was replaced";
            }
            if (bytes.size() > base.size() * sizeof(DATAREC)) ++grown;
        }
    }
    // Both states were met, so kills did land in the middle of the work.
    EXPECT_GT(grown, 0);
    EXPECT_LT(grown, kRuns);
}

}  // namespace

namespace {

// The book after a kill during edits that move record 0 to the end and back:
// every other record there once, in order, and record 0 old or new. 1 when it
// is the old one, 2 the new one, 0 (with a failure) otherwise.
int EditedOldOrNew(const std::string &bytes, const std::vector<DATAREC> &base, const DATAREC &renamed) {
    if (bytes.size() != base.size() * sizeof(DATAREC)) {
        ADD_FAILURE() << "length " << bytes.size();
        return 0;
    }
    const auto *records = reinterpret_cast<const DATAREC *>(bytes.data());
    bool is_new = std::memcmp(&records[base.size() - 1], &renamed, sizeof(DATAREC)) == 0;
    size_t from = is_new ? 0 : 1;  // where base[1] stands
    if (!is_new && std::memcmp(&records[0], &base[0], sizeof(DATAREC)) != 0) {
        ADD_FAILURE() << "the edited record is neither old nor new";
        return 0;
    }
    for (size_t i = 1; i < base.size(); ++i) {
        if (std::memcmp(&records[from + i - 1], &base[i], sizeof(DATAREC)) != 0) {
            ADD_FAILURE() << "record " << i << " of the book before is missing or moved";
            return 0;
        }
    }
    return is_new ? 2 : 1;
}

TEST(Crash, KilledDuringEditsInARealProgramNoRecordIsLost) {
    ASSERT_TRUE(std::filesystem::exists(ProgramPath()));
    std::vector<DATAREC> base = NumberedBook(kBook);
    DATAREC renamed = base[0];
    std::memset(renamed.name, 0, sizeof renamed.name);
    std::strcpy(renamed.name, "Zed 0");
    std::string rounds;
    for (int i = 0; i < 40; ++i)
        rounds += kF2 + kCtrlY + "Zed 0" + kF5 + kF2 + kCtrlY + "Person 00000" + kF5;
    std::mt19937 random(4242);
    std::uniform_int_distribution<int> wait_ms(0, 40);
    // Four programs at a time, each in a folder of its own and killed at its
    // own moment, so that the runs take a few seconds in all.
    constexpr int kAtOnce = 4;
    int seen[3] = {0, 0, 0};
    for (int batch = 0; batch < kRuns / kAtOnce; ++batch) {
        std::vector<std::unique_ptr<TempDir>> dirs;
        std::vector<std::unique_ptr<RealProgram>> programs;
        std::vector<std::chrono::steady_clock::time_point> kill_at;
        for (int i = 0; i < kAtOnce; ++i) {
            dirs.push_back(std::make_unique<TempDir>());
            WriteBook(*dirs.back() / "TALVERO.DAT", base);
            programs.push_back(std::make_unique<RealProgram>(dirs.back()->path()));
            ASSERT_TRUE(programs.back()->started());
        }
        for (int i = 0; i < kAtOnce; ++i) {
            ASSERT_TRUE(programs[i]->WaitUntilDrawn()) << "batch " << batch;
            programs[i]->Type(rounds);
            kill_at.push_back(std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms(random)));
        }
        for (int alive = kAtOnce; alive > 0;) {
            for (int i = 0; i < kAtOnce; ++i) {
                if (programs[i]->pid() < 0) continue;
                if (std::chrono::steady_clock::now() >= kill_at[i]) {
                    programs[i]->Kill();
                    --alive;
                } else {
                    programs[i]->Pump(1);
                }
            }
        }
        for (int i = 0; i < kAtOnce; ++i) {
            int outcome = EditedOldOrNew(ReadFile(*dirs[i] / "TALVERO.DAT"), base, renamed);
            ASSERT_NE(outcome, 0) << "batch " << batch << ", program " << i;
            ++seen[outcome];
        }
    }
    std::printf("killed during edits: %d of %d kills left the old record, %d the new one\n", seen[1], kRuns, seen[2]);
    // Both were met, so the kills did land while the edits went on.
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
}

}  // namespace
