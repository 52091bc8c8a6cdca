// Runs the whole program on the headless host in a temporary directory and
// reads its screen cell by cell.
#ifndef TESTS_SUPPORT_HARNESS_H
#define TESTS_SUPPORT_HARNESS_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pc/links/link.h"
#include "support/headless_host.h"
#include "talvero.h"

namespace testing_support {

// A directory of its own for each test, removed afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::filesystem::path &path() const { return path_; }
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A record as the program stores it: each text, then NULs to the field's end.
DATAREC Record(const std::string &name, const std::string &address1 = "",
               const std::string &address2 = "", const std::string &csz = "",
               const std::string &phone = "", const std::vector<std::string> &notes = {});
// Records named "<prefix>NNNN" in name order.
std::vector<DATAREC> NumberedBook(int count, const std::string &prefix = "Person ");

std::string ReadFile(const std::filesystem::path &path);
void WriteFile(const std::filesystem::path &path, const std::string &bytes);
std::string BookBytes(const std::vector<DATAREC> &records);
void WriteBook(const std::filesystem::path &path, const std::vector<DATAREC> &records);
std::vector<DATAREC> ReadBook(const std::filesystem::path &path);
std::string Name(const DATAREC &r);

// `s` written `n` times over.
std::string Rep(const std::string &s, int n);
// The bytes of a TALVERO.CFG holding these settings.
std::string ConfigBytes(int16_t port, const char *dial = "ATDT", const char *hangup = "ATH0",
                        const char *reset = "ATZ", const char *name = "TALVERO.DAT");

// The system's globals back to their values before start-up, so that each run
// starts like a new process.
void ResetSystemState();

// What the adapter shows now.
uint16_t Cell(int row, int col);
uint8_t Attr(int row, int col);
// Characters of a row, code page 437 box characters as their Unicode forms.
std::string Text(int row, int col, int count);
// Attributes of a row, each as the character `legend` gives it ('?' if absent).
std::string Attrs(int row, int col, int count, const std::map<uint8_t, char> &legend);

class Program {
public:
    explicit Program(uint8_t mode = 3) : host(mode) {}

    // Runs the program as <dir>/talvero with `args`; returns its exit code.
    // A script that runs out fails the test.
    int Run(const std::vector<std::string> &args = {});

    std::filesystem::path File(const std::string &name) const { return dir / name; }

    pc::HeadlessHost host;
    TempDir dir;
    // Behind COM1 to COM4 for the next run; a port left empty gets the link
    // its COM setting names, as in the process.
    pc::ComLinks links;
    // Runs once the machine is on, before the program starts (to inject faults).
    std::function<void()> at_start;
    // Runs once the program has ended, while the machine is still on.
    std::function<void()> at_end;
    std::string program_name = "talvero";
};

}  // namespace testing_support

#endif
