/*
 * Loads, checks, defaults and saves the configuration record, and derives the file paths from it.
 * LoadSetup is the entry: it builds the configuration and temp paths, reads the record, replaces
 * an unusable book name, trims the modem strings and then applies a book switch. A missing file
 * leads to CreateSetup, which writes the defaults. `setup` must point to a record before any of
 * this runs, and the data path has to be rebuilt after each change of the book name.
 */
#include "settings/setup.h"

#include <strings.h>

#include <cstring>
#include <initializer_list>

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

// Ends the command at the first "^M", so "ATDT^M" becomes "ATDT". The bound on i + 1 keeps the
// look at the following character inside the field.
void CutCaretM(char *command) {
    for (int i = 0; i + 1 < static_cast<int>(sizeof setup->dial_str) && command[i]; ++i) {
        if (command[i] == '^' && command[i + 1] == 'M') {
            command[i] = '\0';
            return;
        }
    }
}

// The characters DOS takes in a file name: letters, digits, some punctuation
// and the code page's upper half; no blank, separator, wildcard or control.
bool DosNameChar(unsigned char c) {
    if (c >= 0x80) return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    // strchr also finds the terminating NUL, so a zero character must be ruled out first.
    return c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

void BuildDataPath() { MakePath(data_file_path, setup->data_file_name, sizeof setup->data_file_name); }

// Returns 0 only when a new file was written; the defaults and the data path are set in memory in
// either case.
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
    // The checks above leave room for the NUL: `dir` + `len` is at most PATH_SIZE - 1.
    std::memcpy(out, home_dir, dir);
    std::memcpy(out + dir, name, len);
    out[dir + len] = '\0';
}

int WriteSetupFile() {
    int lock = LockFolderOf(cfg_file_path);
    if (lock == LOCK_BUSY) return SETUP_NOT_LOCKED;
    // Stays the result if the temp file cannot be opened.
    int result = SETUP_NOT_OPENED;
    char tmp_path[PATH_SIZE];
    TempFileFor(cfg_file_path, temp_file_path, tmp_path);
    int fd = OpenTempFileAt(tmp_path);
    if (fd >= 0) {
        // A short write counts as incomplete, and that is passed on with the descriptor to
        // ReplaceByTempFile.
        bool complete = pc::dos_write(fd, setup, sizeof(SETUP)) == static_cast<int>(sizeof(SETUP));
        result = ReplaceByTempFile(fd, complete, tmp_path, cfg_file_path) == REPLACED ? 0 : SETUP_NOT_WRITTEN;
    }
    // Every path that got past the busy check comes through here, so the lock is given back after
    // a failure too.
    UnlockFolder(lock);
    return result;
}

bool IsBookName(const char *name, int size) {
    char text[16];
    int length = FieldLength(name, size);
    // 12 is 8 + dot + 3; checking first also keeps the copy within `text`.
    if (length > 12) return false;
    CopyField(text, name, length);
    const char *dot = std::strchr(text, '.');
    int base = dot ? static_cast<int>(dot - text) : length;
    int extension = dot ? length - base - 1 : 0;
    // "BOOK.DAT" has its dot at 4, giving base 4 and extension 3. "BOOK." fails with extension 0.
    if (base < 1 || base > 8 || (dot && (extension < 1 || extension > 3))) return false;
    // Skips only the first dot. "A.B.C" passes the length test but fails here, as a second dot is
    // no name character. Without a dot `base` equals `length`, so every character is tested.
    for (int i = 0; i < length; ++i)
        if (i != base && !DosNameChar(static_cast<unsigned char>(text[i]))) return false;
    for (const char *own : {"TALVERO.$$$", "TALVERO.CFG", "TALVERO.POS"})
        if (::strcasecmp(text, own) == 0) return false;
    return true;
}

void SetupDefaults() {
    // Clears the whole record first, so no old bytes remain behind the short default strings and
    // get written to the file.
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
        // Only a negative result is an error. A shorter file is accepted, and the bytes it lacks
        // keep what memory held.
        if (pc::dos_read(fd, setup, sizeof(SETUP)) < 0) {
            SetupDefaults();
            pc::dos_close(fd);
            BuildDataPath();
            ShowMessagePause("Unable to read TALVERO.CFG");
            return 1;
        }
        // A name that cannot be a book's (garbage, or one of the program's own
        // files) stands for the default book; the file keeps what it holds.
        if (!IsBookName(setup->data_file_name, sizeof setup->data_file_name)) {
            std::memset(setup->data_file_name, 0, sizeof setup->data_file_name);
            std::strcpy(setup->data_file_name, "TALVERO.DAT");
        }
        BuildDataPath();
        pc::dos_close(fd);
        CutCaretM(setup->dial_str);
        CutCaretM(setup->hangup_str);
        CutCaretM(setup->reset_str);
        if (special == SPECIAL_BOOK) {
            // With `remember` set, leaving the regular book at record 7 stores 7 in `lastpos` and
            // resumes at `specialpos`; the switch back does the reverse. Otherwise both books open
            // at record 0.
            if (remember == 1) {
                lastpos = cur_rec_num;
                cur_rec_num = static_cast<int16_t>(specialpos);
            } else {
                cur_rec_num = 0;
            }
            std::memset(setup->data_file_name, 0, sizeof setup->data_file_name);
            // Changes memory only; the file still names the configured book.
            std::strcpy(setup->data_file_name, "SPECIAL.DAT");
        }
        if (special == REGULAR_BOOK) {
            // Cleared so that the second pass skips both switches and returns; left set, the loop
            // would repeat.
            special = 0;
            if (remember == 1) {
                specialpos = cur_rec_num;
                cur_rec_num = static_cast<int16_t>(lastpos);
            } else {
                cur_rec_num = 0;
            }
            continue;  // reading the file again restores the configured book
        }
        // Needed again because the special book may have replaced the name since the first call.
        BuildDataPath();
        return 0;
    }
}
