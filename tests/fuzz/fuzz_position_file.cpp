// Any bytes as TALVERO.POS: the position read is the file's first two bytes
// as a signed little-endian number (a missing byte is 0), one below it as the
// first step forward expects; written back it is those two bytes, whole, with
// no temp file left; the special book's end leaves the file alone.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>

#include "shell/position.h"
#include "fuzz/fuzz_folder.h"
#include "talvero.h"

namespace {

using fuzz_folder::Slurp;
using fuzz_folder::Spill;

std::string g_dir;

// Files in the folder.
int Entries() {
    int n = 0;
    DIR *dir = ::opendir(g_dir.c_str());
    while (dirent *e = dir ? ::readdir(dir) : nullptr) n += e->d_name[0] != '.';
    if (dir) ::closedir(dir);
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    g_dir = fuzz_folder::Make("fuzz_position");
    std::snprintf(home_dir, sizeof home_dir, "%s", g_dir.c_str());
    static SETUP record;
    setup = &record;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string pos = g_dir + "TALVERO.POS";
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    Spill(pos, data, size);
    cur_rec_num = 0;
    if (GetLastPosition() != 0) __builtin_trap();
    uint16_t stored = static_cast<uint16_t>((size > 0 ? data[0] : 0) | (size > 1 ? data[1] << 8 : 0));
    if (cur_rec_num != static_cast<int16_t>(static_cast<int16_t>(stored) - 1)) __builtin_trap();
    if (Slurp(pos) != bytes) __builtin_trap();

    // Ending in the special book keeps the file as it stands.
    std::memset(setup, 0, sizeof(SETUP));
    std::strcpy(setup->data_file_name, "SPECIAL.DAT");
    if (SaveLastPosition() != 2 || Slurp(pos) != bytes) __builtin_trap();
    std::strcpy(setup->data_file_name, "TALVERO.DAT");
    cur_rec_num = static_cast<int16_t>(stored);
    if (SaveLastPosition() != 0) __builtin_trap();
    std::string written = Slurp(pos);
    if (written.size() != 2 || static_cast<uint8_t>(written[0]) != (stored & 0xFF) ||
        static_cast<uint8_t>(written[1]) != stored >> 8)
        __builtin_trap();
    cur_rec_num = 0;
    if (GetLastPosition() != 0 || cur_rec_num != static_cast<int16_t>(static_cast<int16_t>(stored) - 1)) __builtin_trap();
    if (Entries() != 1) __builtin_trap();  // the position file alone
    ::unlink(pos.c_str());
    return 0;
}
