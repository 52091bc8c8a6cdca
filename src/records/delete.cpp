#include "records/delete.h"

#include <cstring>

#include "pc/bios/dos.h"
#include "pc/bios/memory.h"
#include "records/browse.h"
#include "records/rewrite.h"
#include "screen/services.h"
#include "shell/message.h"
#include "talvero.h"

namespace {

// Copies every whole record but the current one into the temp file; false when
// the copy could not be completed (message shown).
bool CopyAllButCurrent(int dat_fd, int tmp_fd, DATAREC *wr_buffer) {
    int16_t rec_ctr = 0;
    for (;;) {
        int got = pc::dos_read(dat_fd, data_chunk, CHUNK_SIZE);
        if (got == 0) return true;
        if (got < 0) {
            // Not the end of the book: stopping here would keep only its first part.
            ShowMessagePause("Unable to read the data file 901");
            return false;
        }
        int16_t records_read = static_cast<int16_t>(got / REC_SIZE);
        d = data_chunk;
        DATAREC *wr_ptr = wr_buffer;
        int16_t buf_size = 0;
        for (int i = 0; i < records_read; ++i) {
            if (rec_ctr != cur_rec_num) {
                std::memcpy(wr_ptr, d, sizeof(DATAREC));
                ++wr_ptr;
                buf_size = static_cast<int16_t>(buf_size + REC_SIZE);
            }
            ++d;
            ++rec_ctr;
        }
        if (pc::dos_write(tmp_fd, wr_buffer, static_cast<unsigned>(buf_size)) != buf_size) {
            ShowMessage("Unable to write to temp file");
            return false;
        }
    }
}

}  // namespace

int DeleteRecord() {
    auto *wr_buffer = static_cast<DATAREC *>(pc::mem_calloc(CHUNK_SIZE));
    if (!wr_buffer) {
        StdoutWrite("Memory allocation error: d\n");
        return 10;
    }
    int dat_fd = pc::dos_open(data_file_path, pc::OpenMode::read_write_create);
    if (dat_fd >= 0) {
        max_records = CountRecords(dat_fd);
        int tmp_fd = OpenTempFile();
        if (tmp_fd < 0) {
            ShowMessage("Unable to open the temp file");
        } else {
            bool complete = CopyAllButCurrent(dat_fd, tmp_fd, wr_buffer);
            pc::dos_close(dat_fd);
            FinishRewrite(tmp_fd, complete);
            dat_fd = -1;
        }
        if (dat_fd >= 0) pc::dos_close(dat_fd);
    }
    if (cur_rec_num != 0) {
        GetPreviousRecord();
    } else {
        cur_rec_num = -1;
        GetNextRecord();
    }
    pc::mem_free(wr_buffer);
    return 0;
}
