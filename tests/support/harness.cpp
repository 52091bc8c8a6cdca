#include "harness.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "pc/machine.h"
#include "pc/links/com_config.h"
#include "pc/bios/memory.h"
#include "pc/bios/process.h"
#include "pc/bios/video.h"
#include "records/browse.h"
#include "settings/setup.h"
#include "shell/talvero.h"

namespace testing_support {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "talvero-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

namespace {

void Put(char *field, int size, const std::string &text) {
    std::memset(field, 0, static_cast<size_t>(size));
    text.copy(field, static_cast<size_t>(size - 1));
}

std::string Utf8(uint8_t c) {
    switch (c) {
    case 0xDA: return "┌";
    case 0xBF: return "┐";
    case 0xC0: return "└";
    case 0xD9: return "┘";
    case 0xC4: return "─";
    case 0xB3: return "│";
    case 0xC3: return "├";
    case 0xB4: return "┤";
    default:
        if (c >= 0x20 && c < 0x7F) return std::string(1, static_cast<char>(c));
        return "¿";
    }
}

}  // namespace

DATAREC Record(const std::string &name, const std::string &address1, const std::string &address2,
               const std::string &csz, const std::string &phone, const std::vector<std::string> &notes) {
    DATAREC r;
    std::memset(&r, 0, sizeof r);
    Put(r.name, 34, name);
    Put(r.address1, 34, address1);
    Put(r.address2, 34, address2);
    Put(r.csz, 34, csz);
    Put(r.phone, 34, phone);
    for (size_t i = 0; i < notes.size() && i < 5; ++i) Put(r.notes[i], 41, notes[i]);
    return r;
}

std::vector<DATAREC> NumberedBook(int count, const std::string &prefix) {
    std::vector<DATAREC> book;
    book.reserve(static_cast<size_t>(count));
    char number[16];
    for (int i = 0; i < count; ++i) {
        std::snprintf(number, sizeof number, "%05d", i);
        book.push_back(Record(prefix + number, "Street " + std::to_string(i), "", "City", std::to_string(1000 + i)));
    }
    return book;
}

std::string ReadFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::filesystem::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string BookBytes(const std::vector<DATAREC> &records) {
    return std::string(reinterpret_cast<const char *>(records.data()), records.size() * sizeof(DATAREC));
}

void WriteBook(const std::filesystem::path &path, const std::vector<DATAREC> &records) {
    WriteFile(path, BookBytes(records));
}

std::vector<DATAREC> ReadBook(const std::filesystem::path &path) {
    std::string bytes = ReadFile(path);
    std::vector<DATAREC> book(bytes.size() / sizeof(DATAREC));
    std::memcpy(book.data(), bytes.data(), book.size() * sizeof(DATAREC));
    return book;
}

std::string Name(const DATAREC &r) { return std::string(r.name, strnlen(r.name, sizeof r.name)); }

std::string Rep(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::string ConfigBytes(int16_t port, const char *dial, const char *hangup, const char *reset, const char *name) {
    SETUP s;
    std::memset(&s, 0, sizeof s);
    s.comm_port = port;
    std::strncpy(s.dial_str, dial, 24);
    std::strncpy(s.hangup_str, hangup, 24);
    std::strncpy(s.reset_str, reset, 24);
    std::strncpy(s.data_file_name, name, 12);
    return std::string(reinterpret_cast<const char *>(&s), sizeof s);
}

void ResetSystemState() {
    remember = 0;
    home_dir[0] = '\0';
    origvmode = 0;
    origdpage = 0;
    scr_address = nullptr;
    attr_n = attr_a = attr_e = attr_s = attr_su = 0;
    cur_rec_num = 0;
    max_records = 0;
    data_file_path[0] = temp_file_path[0] = cfg_file_path[0] = '\0';
    first_time_flag = 1;
    lastpos = 0;
    specialpos = 0;
}

uint16_t Cell(int row, int col) { return pc::display().cells[row * pc::kScreenCols + col]; }

uint8_t Attr(int row, int col) { return static_cast<uint8_t>(Cell(row, col) >> 8); }

std::string Text(int row, int col, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += Utf8(static_cast<uint8_t>(Cell(row, col + i) & 0xFF));
    return s;
}

std::string Attrs(int row, int col, int count, const std::map<uint8_t, char> &legend) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        auto it = legend.find(Attr(row, col + i));
        s += it == legend.end() ? '?' : it->second;
    }
    return s;
}

int Program::Run(const std::vector<std::string> &args) {
    ResetSystemState();
    std::vector<std::string> storage;
    storage.push_back((dir.path() / program_name).string());
    if (program_name.find('/') != std::string::npos || program_name.empty()) storage.back() = program_name;
    for (const std::string &a : args) storage.push_back(a);
    std::vector<char *> argv;
    argv.reserve(storage.size() + 1);
    for (std::string &s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    pc::ComLinks com = std::exchange(links, pc::ComLinks{});
    for (std::size_t i = 0; i < com.size(); ++i)
        if (!com[i]) com[i] = pc::make_link(pc::com_setting(static_cast<int>(i)));
    pc::machine_start(host, std::move(com));
    if (at_start) at_start();
    int code = -1;
    try {
        talvero_main(static_cast<int>(storage.size()), argv.data());
        ADD_FAILURE() << "the program returned from its entry instead of ending";
    } catch (const pc::ProcessExit &exit) {
        code = exit.code;
    } catch (const pc::ScriptExhausted &e) {
        ADD_FAILURE() << e.what();
        // The run was cut short: give back what it had allocated.
        for (void *block : {static_cast<void *>(newrec), static_cast<void *>(currec),
                            static_cast<void *>(nullrec), static_cast<void *>(data_chunk),
                            static_cast<void *>(setup)})
            pc::mem_free(block);
        newrec = currec = nullrec = data_chunk = nullptr;
        setup = nullptr;
    }
    if (at_end) at_end();
    pc::machine_stop();
    // Steps the program never took mean it ended before reaching the checks
    // that were written for them.
    if (host.steps_left() != 0)
        ADD_FAILURE() << host.steps_left() << " script step(s) left over when the program ended";
    return code;
}

}  // namespace testing_support
