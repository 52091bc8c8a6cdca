#include "records/replace.h"

#include "pc/bios/dos.h"

int OpenTempFileAt(const char *tmp_path) { return pc::dos_open(tmp_path, pc::OpenMode::write_create_truncate); }

int ReplaceByTempFile(int tmp_fd, bool complete, const char *tmp_path, const char *target_path) {
    int result = REPLACED;
    if (!complete) {
        result = REPLACE_INCOMPLETE;
    } else if (pc::dos_commit(tmp_fd) != 0) {
        result = REPLACE_FLUSH_FAILED;
    }
    pc::dos_close(tmp_fd);
    if (result != REPLACED) {
        pc::dos_remove(tmp_path);
        return result;
    }
    // A failed rename leaves the target as it was and the temp file behind.
    return pc::dos_rename(tmp_path, target_path) == 0 ? REPLACED : REPLACE_RENAME_FAILED;
}

int LockFolderOf(const char *path) { return pc::dos_lock_folder(path, LOCK_WAIT_MS); }

void UnlockFolder(int handle) { pc::dos_unlock_folder(handle); }
