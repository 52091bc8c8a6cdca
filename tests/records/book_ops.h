// Runs record operations inside a started program, on a book in a temp dir.
#ifndef TESTS_RECORDS_BOOK_OPS_H
#define TESTS_RECORDS_BOOK_OPS_H

#include <cstring>
#include <functional>
#include <set>
#include <vector>
#include <string>

#include "records/browse.h"
#include "screen/keys.h"
#include "support/harness.h"

namespace testing_support {

// Starts the program on `book` (none: no data file), runs `body` at its first
// key wait, then ends it. Messages seen at the message place are collected.
struct BookRun {
    Program program;
    std::vector<std::string> messages;
    // Whether a message with this text was shown at some frame.
    bool Saw(const std::string &text) const {
        for (const std::string &m : messages)
            if (m.rfind(text, 0) == 0) return true;
        return false;
    }

    void Run(const std::string *book, const std::function<void()> &body) {
        if (book) WriteFile(program.File("TALVERO.DAT"), *book);
        program.host.on_present = [this] {
            std::string shown = Text(10, 26, 4);
            if (shown == "Unab" || shown == "Memo" || shown == "The ") messages.push_back(Text(10, 26, 38));
        };
        program.host.then(body).key(KEY_ESC);
        program.Run();
    }
    std::string Book() { return ReadFile(program.File("TALVERO.DAT")); }
    bool TempExists() { return std::filesystem::exists(program.File("TALVERO.$$$")); }
};

// Every message that stood at the message place, once each.
struct Seen {
    std::set<std::string> messages;
    void Watch(Program &p) {
        p.host.on_present = [this] {
            std::string shown = Text(10, 26, 38);
            if (shown.rfind("Unable", 0) != 0) return;
            shown.erase(shown.find_last_not_of(" \xC4") + 1);
            while (!shown.empty() && static_cast<unsigned char>(shown.back()) >= 0x80) shown.pop_back();
            messages.insert(shown);
        };
    }
};

inline void SetNewRec(const DATAREC &r) { std::memcpy(newrec, &r, sizeof r); }

// Makes record `n` of the book the one on screen, as browsing to it does.
inline void ShowRecord(int n) {
    cur_rec_num = static_cast<int16_t>(n - 1);
    GetNextRecord();
}

}  // namespace testing_support

#endif
