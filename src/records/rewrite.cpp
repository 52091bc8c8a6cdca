#include "records/rewrite.h"

#include <cstring>

#include "pc/bios/dos.h"
#include "records/record.h"
#include "shell/message.h"
#include "talvero.h"

namespace {

// The temp file of the rewrite under way: beside the file the book really is.
char rewrite_temp[PATH_SIZE];

}  // namespace

int OpenTempFile() {
    TempFileFor(data_file_path, temp_file_path, rewrite_temp);
    return OpenTempFileAt(rewrite_temp);
}

int FinishRewrite(int tmp_fd, bool complete) {
    int result = ReplaceByTempFile(tmp_fd, complete, rewrite_temp, data_file_path);
    if (result == REPLACE_FLUSH_FAILED) ShowMessage("Unable to write to temp file");
    return result == REPLACED ? 0 : -1;
}

int LockBook() {
    int lock = LockFolderOf(data_file_path);
    if (lock == LOCK_BUSY) ShowMessage("Unable to lock the data file");
    return lock;
}

bool NothingShown() { return std::memcmp(currec, nullrec, sizeof(DATAREC)) == 0; }

int32_t FindShownRecord(int dat_fd, int32_t records) {
    if (records > MAX_RECORDS) records = MAX_RECORDS;  // the rest can never be shown
    // The record at its number first: the book as this program last saw it.
    if (cur_rec_num >= 0 && cur_rec_num < records) {
        DATAREC there;
        int32_t offset = static_cast<int32_t>(cur_rec_num) * REC_SIZE;
        if (pc::dos_seek(dat_fd, offset, pc::Seek::set) != offset ||
            pc::dos_read(dat_fd, &there, REC_SIZE) != REC_SIZE) {
            ShowMessagePause("Unable to read the data file 901");
            return READ_FAILED;
        }
        if (std::memcmp(&there, currec, sizeof(DATAREC)) == 0) return cur_rec_num;
    }
    // Another program, or a save that failed, moved it or left it out.
    pc::dos_seek(dat_fd, 0, pc::Seek::set);
    int32_t rec_ctr = 0;
    while (rec_ctr < records) {
        int got = pc::dos_read(dat_fd, data_chunk, CHUNK_SIZE);
        if (got < 0) {
            ShowMessagePause("Unable to read the data file 901");
            return READ_FAILED;
        }
        int in_chunk = got / REC_SIZE;
        if (in_chunk == 0) break;
        for (int i = 0; i < in_chunk && rec_ctr < records; ++i, ++rec_ctr)
            if (std::memcmp(&data_chunk[i], currec, sizeof(DATAREC)) == 0) return rec_ctr;
    }
    ShowMessage("The record shown is not in the book");
    return NOT_IN_BOOK;
}
