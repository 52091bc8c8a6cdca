#include "settings/setup.h"

#include <cstring>

#include "pc/bios/dos.h"
#include "records/record.h"
#include "records/replace.h"
#include "shell/message.h"
#include "talvero.h"

SETUP *setup = nullptr;
char cfg_file_path[PATH_SIZE] = "";
int specialpos = 0;
int lastpos = 0;

namespace {

void CutCaretM(char *command) {
    for (int i = 0; i + 1 < static_cast<int>(sizeof setup->dial_str) && command[i]; ++i) {
        if (command[i] == '^' && command[i + 1] == 'M') {
            command[i] = '\0';
            return;
        }
    }
}

void BuildDataPath() { MakePath(data_file_path, setup->data_file_name, sizeof setup->data_file_name); }

int CreateSetup() {
    SetupDefaults();
    BuildDataPath();
    // A file that is there but cannot be read (or is no file) is left alone.
    if (pc::dos_exists(cfg_file_path)) return 1;
    int result = WriteSetupFile();
    if (result == SETUP_NOT_WRITTEN) ShowMessagePause("Unable to write to TALVERO.CFG");
    return result == 0 ? 0 : 1;
}

}  // namespace

void MakePath(char *out, const char *name, int name_size) {
    size_t dir = std::strlen(home_dir);
    size_t len = static_cast<size_t>(FieldLength(name, name_size));
    // A home_dir that fills its buffer is one that did not fit: nothing opens.
    if (dir >= static_cast<size_t>(PATH_SIZE - 1) || dir + len >= static_cast<size_t>(PATH_SIZE)) {
        out[0] = '\0';
        return;
    }
    std::memcpy(out, home_dir, dir);
    std::memcpy(out + dir, name, len);
    out[dir + len] = '\0';
}

int WriteSetupFile() {
    int lock = LockFolderOf(cfg_file_path);
    if (lock == LOCK_BUSY) return SETUP_NOT_LOCKED;
    int result = SETUP_NOT_OPENED;
    int fd = OpenTempFileAt(temp_file_path);
    if (fd >= 0) {
        bool complete = pc::dos_write(fd, setup, sizeof(SETUP)) == static_cast<int>(sizeof(SETUP));
        result = ReplaceByTempFile(fd, complete, temp_file_path, cfg_file_path) == REPLACED ? 0 : SETUP_NOT_WRITTEN;
    }
    UnlockFolder(lock);
    return result;
}

void SetupDefaults() {
    std::memset(setup, 0, sizeof(SETUP));
    setup->comm_port = 1;
    std::strcpy(setup->dial_str, "ATDT");
    std::strcpy(setup->hangup_str, "ATH0");
    std::strcpy(setup->reset_str, "ATZ");
    std::strcpy(setup->data_file_name, "TALVERO.DAT");
}

int LoadSetup(unsigned special) {
    MakePath(cfg_file_path, "TALVERO.CFG");
    MakePath(temp_file_path, "TALVERO.$$$");
    for (;;) {
        int fd = pc::dos_open(cfg_file_path, pc::OpenMode::read_only);
        if (fd < 0) return CreateSetup();
        if (pc::dos_read(fd, setup, sizeof(SETUP)) < 0) {
            SetupDefaults();
            pc::dos_close(fd);
            BuildDataPath();
            ShowMessagePause("Unable to read TALVERO.CFG");
            return 1;
        }
        BuildDataPath();
        pc::dos_close(fd);
        CutCaretM(setup->dial_str);
        CutCaretM(setup->hangup_str);
        CutCaretM(setup->reset_str);
        if (special == SPECIAL_BOOK) {
            if (remember == 1) {
                lastpos = cur_rec_num;
                cur_rec_num = static_cast<int16_t>(specialpos);
            } else {
                cur_rec_num = 0;
            }
            std::memset(setup->data_file_name, 0, sizeof setup->data_file_name);
            std::strcpy(setup->data_file_name, "SPECIAL.DAT");
        }
        if (special == REGULAR_BOOK) {
            special = 0;
            if (remember == 1) {
                specialpos = cur_rec_num;
                cur_rec_num = static_cast<int16_t>(lastpos);
            } else {
                cur_rec_num = 0;
            }
            continue;  // reading the file again restores the configured book
        }
        BuildDataPath();
        return 0;
    }
}
