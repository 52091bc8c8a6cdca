#include "shell/position.h"

#include <cstring>

#include "pc/bios/dos.h"
#include "records/record.h"
#include "records/replace.h"
#include "settings/setup.h"
#include "talvero.h"

int GetLastPosition() {
    char position_path[PATH_SIZE];
    MakePath(position_path, "TALVERO.POS");
    int fd = pc::dos_open(position_path, pc::OpenMode::read_only);
    unsigned char bytes[2] = {0, 0};
    int n = fd < 0 ? -1 : pc::dos_read(fd, bytes, 2);
    if (n < 0) {
        cur_rec_num = -1;
        if (fd >= 0) pc::dos_close(fd);
        return 1;
    }
    pc::dos_close(fd);
    // Bytes the file does not hold keep cur_rec_num's own (0 at start-up).
    uint16_t value = static_cast<uint16_t>(cur_rec_num);
    if (n >= 1) value = static_cast<uint16_t>((value & 0xFF00) | bytes[0]);
    if (n >= 2) value = static_cast<uint16_t>((value & 0x00FF) | bytes[1] << 8);
    cur_rec_num = static_cast<int16_t>(static_cast<int16_t>(value) - 1);
    return 0;
}

int SaveLastPosition() {
    char position_path[PATH_SIZE];
    MakePath(position_path, "TALVERO.POS");
    // A run that failed before its configuration existed has no position worth
    // keeping: writing its 0 would only spoil the one stored by an earlier run.
    if (!setup) return 1;
    // The special book's position is never kept.
    char name[sizeof setup->data_file_name + 1];
    CopyField(name, setup->data_file_name, sizeof setup->data_file_name);
    if (std::strstr(name, "SPECIAL.DAT")) return 2;
    // Whole or not at all, as TALVERO.CFG: through the temp file, under the
    // lock that every rewrite in the folder holds while it uses that file.
    char temp_name[PATH_SIZE], temp_path[PATH_SIZE];
    MakePath(temp_name, "TALVERO.$$$");
    int lock = LockFolderOf(position_path);
    if (lock == LOCK_BUSY) return 1;
    // What cannot be opened for writing (no file, a link to nothing) stays,
    // as it did when the file was written in place.
    bool there = pc::dos_exists(position_path);
    int fd = there ? pc::dos_open(position_path, pc::OpenMode::read_write_create) : -1;
    if (there && fd < 0) {
        UnlockFolder(lock);
        return 1;
    }
    if (fd >= 0) pc::dos_close(fd);
    TempFileFor(position_path, temp_name, temp_path);
    fd = OpenTempFileAt(temp_path);
    int result = 1;
    if (fd >= 0) {
        uint16_t value = static_cast<uint16_t>(cur_rec_num);
        unsigned char bytes[2] = {static_cast<unsigned char>(value & 0xFF), static_cast<unsigned char>(value >> 8)};
        bool complete = pc::dos_write(fd, bytes, 2) == 2;
        result = ReplaceByTempFile(fd, complete, temp_path, position_path) == REPLACED ? 0 : 1;
    }
    UnlockFolder(lock);
    return result;
}
