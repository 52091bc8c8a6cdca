#include "records/rewrite.h"

#include "pc/dos.h"
#include "shell/message.h"
#include "talvero.h"

int OpenTempFile() { return pc::dos_open(temp_file_path, pc::OpenMode::write_create_truncate); }

int FinishRewrite(int tmp_fd, bool complete) {
    if (complete && pc::dos_commit(tmp_fd) != 0) {
        ShowMessage("Unable to write to temp file");
        complete = false;
    }
    pc::dos_close(tmp_fd);
    if (!complete) {
        pc::dos_remove(temp_file_path);
        return -1;
    }
    // A failed rename leaves the data file as it was and the temp file behind.
    return pc::dos_rename(temp_file_path, data_file_path) == 0 ? 0 : -1;
}
