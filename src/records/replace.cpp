#include "records/replace.h"

#include <strings.h>

#include <cstring>

#include "pc/bios/dos.h"
#include "talvero.h"

namespace {

// The length of the folder part of a path, its last slash included.
size_t FolderLength(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash ? static_cast<size_t>(slash - path + 1) : 0;
}

}  // namespace

int OpenTempFileAt(const char *tmp_path) { return pc::dos_open(tmp_path, pc::OpenMode::write_create_truncate); }

void TempFileFor(const char *path, const char *tmp_path, char *out) {
    char target[PATH_SIZE];
    out[0] = '\0';
    if (pc::dos_truename(path, target, sizeof target) != 0) return;
    size_t folder = FolderLength(target);
    const char *tmp_name = tmp_path + FolderLength(tmp_path);
    if (::strcasecmp(target + folder, tmp_name) == 0) return;  // the temp file would be the file
    if (folder == FolderLength(tmp_path) && std::strncmp(target, tmp_path, folder) == 0) {
        std::strcpy(out, tmp_path);
        return;
    }
    if (folder + std::strlen(tmp_name) >= static_cast<size_t>(PATH_SIZE)) return;
    std::memcpy(out, target, folder);
    std::strcpy(out + folder, tmp_name);
}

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
