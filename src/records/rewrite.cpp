#include "records/rewrite.h"

#include "pc/bios/dos.h"
#include "shell/message.h"
#include "talvero.h"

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

int OpenTempFile() { return OpenTempFileAt(temp_file_path); }

int FinishRewrite(int tmp_fd, bool complete) {
    int result = ReplaceByTempFile(tmp_fd, complete, temp_file_path, data_file_path);
    if (result == REPLACE_FLUSH_FAILED) ShowMessage("Unable to write to temp file");
    return result == REPLACED ? 0 : -1;
}
