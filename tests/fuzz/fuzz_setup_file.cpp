// Any bytes as TALVERO.CFG: the settings are loaded without harm, the file is
// never changed by loading it, the book is always a plain name in the
// program's folder and never one of its own files, no modem string keeps a
// caret-M, and the book switch goes there and back.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>

#include "records/record.h"
#include "settings/setup.h"
#include "fuzz/fuzz_folder.h"
#include "talvero.h"

namespace {

using fuzz_folder::Slurp;
using fuzz_folder::Spill;

std::string g_dir;

void NoCaretM(const char *command) {
    int length = FieldLength(command, 25);
    for (int i = 0; i + 1 < length && i + 1 < 25; ++i)
        if (command[i] == '^' && command[i + 1] == 'M') __builtin_trap();
}

void BookInFolder() {
    std::string path = data_file_path;
    if (path.compare(0, g_dir.size(), g_dir) != 0) __builtin_trap();
    std::string name = path.substr(g_dir.size());
    if (!IsBookName(name.c_str(), static_cast<int>(name.size())) || name.find('/') != std::string::npos)
        __builtin_trap();
    if (std::strcmp(setup->data_file_name, name.c_str()) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    g_dir = fuzz_folder::Make("fuzz_setup");
    std::snprintf(home_dir, sizeof home_dir, "%s", g_dir.c_str());
    static SETUP record;
    setup = &record;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string cfg = g_dir + "TALVERO.CFG";
    Spill(cfg, data, size);
    std::memset(setup, 0, sizeof(SETUP));
    remember = size > 0 && (data[0] & 1);
    cur_rec_num = 0;
    specialpos = lastpos = 0;
    if (LoadSetup(0) != 0) __builtin_trap();
    BookInFolder();
    NoCaretM(setup->dial_str);
    NoCaretM(setup->hangup_str);
    NoCaretM(setup->reset_str);
    if (size >= 2 && setup->comm_port != static_cast<int16_t>(data[0] | data[1] << 8)) __builtin_trap();
    const std::string regular = data_file_path;
    if (cfg_file_path != cfg || std::string(temp_file_path) != g_dir + "TALVERO.$$$") __builtin_trap();

    cur_rec_num = 7;
    if (LoadSetup(SPECIAL_BOOK) != 0 || data_file_path != g_dir + "SPECIAL.DAT") __builtin_trap();
    BookInFolder();
    // A short file leaves the rest of the record as it was, the special
    // book's name included; a whole one names the regular book again.
    if (LoadSetup(REGULAR_BOOK) != 0 || (size >= sizeof(SETUP) && data_file_path != regular)) __builtin_trap();
    BookInFolder();
    if (cur_rec_num != (remember ? 7 : 0)) __builtin_trap();

    if (Slurp(cfg) != std::string(reinterpret_cast<const char *>(data), size)) __builtin_trap();
    ::unlink(cfg.c_str());
    return 0;
}
