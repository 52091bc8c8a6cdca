#include "records/delete.h"

#include <cstring>

#include "pc/bios/dos.h"
#include "pc/bios/memory.h"
#include "records/browse.h"
#include "records/record.h"
#include "records/rewrite.h"
#include "records/save.h"
#include "screen/services.h"
#include "shell/message.h"
#include "talvero.h"

namespace {

// Room for one chunk's kept records and the one put in.
constexpr int WR_BUFFER_SIZE = CHUNK_SIZE + REC_SIZE;

// Copies the book's whole records into the temp file chunk by chunk, without
// record `skip` and, when `insert` is given, with it put in: at the skipped
// record's place when `at_skip`, else ahead of the first record whose name is
// not less than its own, else after the last. `placed` is its number in the
// new book. False when the copy could not be completed (message shown).
bool CopyBook(int dat_fd, int tmp_fd, DATAREC *wr_buffer, int32_t skip, const DATAREC *insert, bool at_skip,
              int32_t &placed) {
    pc::dos_seek(dat_fd, 0, pc::Seek::set);
    int32_t rec_ctr = 0;
    int32_t written = 0;
    bool pending = insert != nullptr;
    for (;;) {
        int got = pc::dos_read(dat_fd, data_chunk, CHUNK_SIZE);
        if (got < 0) {
            // Not the end of the book: stopping here would keep only its first part.
            ShowMessagePause("Unable to read the data file 901");
            return false;
        }
        int records_read = got / REC_SIZE;
        d = data_chunk;
        DATAREC *wr_ptr = wr_buffer;
        for (int i = 0; i < records_read; ++i, ++d, ++rec_ctr) {
            bool here = pending && (at_skip ? rec_ctr == skip : rec_ctr != skip && PlacedBefore(insert->name, d->name));
            if (here) {
                placed = written++;
                *wr_ptr++ = *insert;
                pending = false;
            }
            if (rec_ctr == skip) continue;
            *wr_ptr++ = *d;
            ++written;
        }
        if (got == 0 && pending) {
            placed = written++;
            *wr_ptr++ = *insert;
            pending = false;
        }
        unsigned buf_size = static_cast<unsigned>(wr_ptr - wr_buffer) * REC_SIZE;
        if (pc::dos_write(tmp_fd, wr_buffer, buf_size) != static_cast<int>(buf_size)) {
            ShowMessage("Unable to write to temp file");
            return false;
        }
        if (got == 0) return true;
    }
}

// The book rewritten without record `skip` and with `insert` (see CopyBook),
// under the folder lock held by the caller. True when the book was replaced.
bool RewriteBook(int dat_fd, DATAREC *wr_buffer, int32_t skip, const DATAREC *insert, bool at_skip,
                 int32_t &placed) {
    int tmp_fd = OpenTempFile();
    if (tmp_fd < 0) {
        ShowMessage("Unable to open the temp file");
        return false;
    }
    bool complete = CopyBook(dat_fd, tmp_fd, wr_buffer, skip, insert, at_skip, placed);
    return FinishRewrite(tmp_fd, complete) == 0;
}

DATAREC *AllocWrBuffer() {
    auto *wr_buffer = static_cast<DATAREC *>(pc::mem_calloc(WR_BUFFER_SIZE));
    if (!wr_buffer) StdoutWrite("Memory allocation error: d\n");
    return wr_buffer;
}

void RefreshCount() {
    int fd = pc::dos_open(data_file_path, pc::OpenMode::read_only);
    if (fd < 0) return;
    max_records = CountRecords(fd);
    pc::dos_close(fd);
}

}  // namespace

int DeleteRecord() {
    DATAREC *wr_buffer = AllocWrBuffer();
    if (!wr_buffer) return 10;
    // The null record stands for no record: there is nothing to remove.
    if (!NothingShown()) {
        int lock = LockBook();
        if (lock == LOCK_BUSY) {
            pc::mem_free(wr_buffer);
            return 0;  // nothing changed, the record stays shown
        }
        int dat_fd = pc::dos_open(data_file_path, pc::OpenMode::read_write_create);
        if (dat_fd < 0) {
            ShowMessage("Unable to open the data file");
        } else {
            int32_t records = pc::dos_filelength(dat_fd) / REC_SIZE;
            // Only the record on screen goes, wherever it stands now; the
            // count is taken again by the step that follows.
            int32_t target = FindShownRecord(dat_fd, records);
            if (target >= 0) {
                int32_t unused = 0;
                RewriteBook(dat_fd, wr_buffer, target, nullptr, false, unused);
                cur_rec_num = static_cast<int16_t>(target);
            }
            pc::dos_close(dat_fd);
        }
        UnlockFolder(lock);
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

int ReplaceRecord() {
    // Nothing shown, nothing replaced: the edited record is a new one.
    if (NothingShown()) return SaveRecord();
    DATAREC *wr_buffer = AllocWrBuffer();
    if (!wr_buffer) return 10;
    int result = 1;
    int lock = LockBook();
    int dat_fd = lock == LOCK_BUSY ? -1 : pc::dos_open(data_file_path, pc::OpenMode::read_write_create);
    if (lock != LOCK_BUSY && dat_fd < 0) ShowMessage("Unable to open the data file");
    if (dat_fd >= 0) {
        int32_t records = pc::dos_filelength(dat_fd) / REC_SIZE;
        int32_t old = FindShownRecord(dat_fd, records);
        if (old >= 0 && records > MAX_RECORDS) {
            ShowMessage("The phone book is full");
        } else if (old >= 0) {
            // Same name (without regard to case): the record keeps its place.
            bool keep_place = CompareNames(currec->name, newrec->name) == 0;
            int32_t placed = 0;
            if (RewriteBook(dat_fd, wr_buffer, old, newrec, keep_place, placed)) {
                cur_rec_num = static_cast<int16_t>(placed);
                std::memcpy(currec, newrec, sizeof(DATAREC));
                result = 0;
            }
        }
        pc::dos_close(dat_fd);
    }
    UnlockFolder(lock);
    RefreshCount();
    pc::mem_free(wr_buffer);
    return result;
}
