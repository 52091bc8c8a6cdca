#include "records/save.h"

#include <cstdint>
#include <cstring>

#include "pc/bios/dos.h"
#include "records/browse.h"
#include "records/record.h"
#include "records/rewrite.h"
#include "shell/message.h"
#include "talvero.h"

namespace {

// Copies `count` bytes of the data file into the temp file with one read and
// one write; false (message shown) when either fails or comes up short.
bool CopyBlock(int dat_fd, int tmp_fd, int count, const char *read_message) {
    int got = pc::dos_read(dat_fd, data_chunk, static_cast<unsigned>(count));
    if (got != count) {
        ShowMessagePause(read_message);
        return false;
    }
    if (pc::dos_write(tmp_fd, data_chunk, static_cast<unsigned>(count)) != count) {
        ShowMessage("Unable to write to temp file");
        return false;
    }
    return true;
}

// The new book in the temp file: the first `before` records, newrec, then the
// rest of the data file as it stands. True when the book was replaced by it.
bool WriteTempFile(int dat_fd, int before) {
    pc::dos_seek(dat_fd, 0, pc::Seek::set);
    int tmp_fd = OpenTempFile();
    if (tmp_fd < 0) {
        ShowMessage("Unable to open the temp file");
        return false;
    }
    int16_t rec_groups = static_cast<int16_t>(before / CHUNK_RECS);
    int16_t rec_remains = static_cast<int16_t>(before % CHUNK_RECS);
    bool ok = true;
    for (int g = 0; ok && g < rec_groups; ++g)
        ok = CopyBlock(dat_fd, tmp_fd, CHUNK_SIZE, "Unable to read the data file 597");
    if (ok && rec_remains > 0)
        ok = CopyBlock(dat_fd, tmp_fd, rec_remains * REC_SIZE, "Unable to read the data file 615");
    if (ok && pc::dos_write(tmp_fd, newrec, REC_SIZE) != REC_SIZE) {
        ShowMessage("Unable to write to temp file");
        ok = false;
    }
    // The rest goes across as it stands, an incomplete last record included. A
    // failed read must not pass for the end of the book.
    while (ok) {
        int got = pc::dos_read(dat_fd, data_chunk, CHUNK_SIZE);
        if (got == 0) break;
        if (got < 0) {
            ShowMessagePause("Unable to read the data file 628");
            ok = false;
        } else if (pc::dos_write(tmp_fd, data_chunk, static_cast<unsigned>(got)) != got) {
            ShowMessage("Unable to write to temp file");
            ok = false;
        }
    }
    return FinishRewrite(tmp_fd, ok) == 0;
}

// The name of the record that follows record `i` of the chunk: the next one in
// the chunk, or at the chunk's end the one read ahead, after which the file is
// set back so that the next chunk starts with it. 1 found; 0 none (the end of
// the book, or its incomplete tail, which is no record); -1 the read failed.
int FollowerName(int dat_fd, int i, int records, char *next) {
    if (i + 1 < records) {
        CopyField(next, data_chunk[i + 1].name, NAME_SIZE);
        return 1;
    }
    DATAREC tmp;
    int32_t position = pc::dos_tell(dat_fd);
    int ahead = pc::dos_read(dat_fd, &tmp, REC_SIZE);
    if (ahead < 0) return -1;
    if (ahead != REC_SIZE) return 0;
    pc::dos_seek(dat_fd, position, pc::Seek::set);
    CopyField(next, tmp.name, NAME_SIZE);
    return 1;
}

// Scans the book chunk by chunk for the new record's place and writes the temp
// file with it there; `rec_ctr` ends as the records examined, which is the new
// record's number once it is placed. 1 when nothing is to be done: the name
// is empty.
int PlaceNewRecord(int dat_fd, const char *newstr, int16_t &rec_ctr) {
    char filestr[NAME_SIZE + 1];
    char next[NAME_SIZE + 1];
    for (;;) {
        int got = pc::dos_read(dat_fd, data_chunk, CHUNK_SIZE);
        if (got < 0) {
            ShowMessagePause("Unable to read the data file 516");
            return 0;
        }
        if (newstr[0] == '\0') return 1;
        int16_t records = static_cast<int16_t>(got / REC_SIZE);
        if (records == 0) {
            // Only an incomplete tail is left, which is no record to compare
            // with: the new record follows every whole one.
            WriteTempFile(dat_fd, rec_ctr);
            return 0;
        }
        for (int i = 0; i < records; ++i) {
            d = &data_chunk[i];
            ++rec_ctr;
            CopyField(filestr, d->name, NAME_SIZE);
            if (PlacedBefore(newstr, filestr)) {
                --rec_ctr;  // it goes before this record
                WriteTempFile(dat_fd, rec_ctr);
                return 0;
            }
            int follower = FollowerName(dat_fd, i, records, next);
            if (follower < 0) {
                ShowMessagePause("Unable to read the data file 563");
                return 0;
            }
            // A look-ahead only: a follower of an equal name is the next
            // record that PlacedBefore above puts the new one ahead of.
            if (follower == 0 || CompareNames(newstr, next) < 0) {
                WriteTempFile(dat_fd, rec_ctr);  // it goes right after this record
                return 0;
            }
        }
    }
}

}  // namespace

int SaveRecord() {
    int16_t rec_ctr = 0;
    // The book is opened once the lock is had, so that it is the book as any
    // other program left it.
    int lock = LockBook();
    int dat_fd = lock == LOCK_BUSY ? -1 : pc::dos_open(data_file_path, pc::OpenMode::read_write_create);
    if (lock != LOCK_BUSY && dat_fd < 0) ShowMessage("Unable to open the data file");
    if (dat_fd >= 0) {
        int32_t fsize = pc::dos_filelength(dat_fd);
        if (fsize < 0 || fsize / REC_SIZE >= MAX_RECORDS) {
            // One more would overflow the record numbers.
            ShowMessage("The phone book is full");
            pc::dos_close(dat_fd);
            UnlockFolder(lock);
            return 1;
        }
        if (fsize == 0) {
            if (pc::dos_write(dat_fd, newrec, REC_SIZE) != REC_SIZE || pc::dos_commit(dat_fd) != 0) {
                ShowMessage("Unable to write to data file");
                pc::dos_truncate(dat_fd, 0);  // the book stays empty
            }
        } else {
            char newstr[NAME_SIZE + 1];
            CopyField(newstr, newrec->name, NAME_SIZE);
            if (PlaceNewRecord(dat_fd, newstr, rec_ctr) == 1) {
                pc::dos_close(dat_fd);
                UnlockFolder(lock);
                return 1;
            }
        }
        pc::dos_close(dat_fd);
    }
    UnlockFolder(lock);
    cur_rec_num = rec_ctr;
    std::memcpy(currec, newrec, sizeof(DATAREC));
    int fd = pc::dos_open(data_file_path, pc::OpenMode::read_only);
    if (fd >= 0) {
        max_records = CountRecords(fd);
        pc::dos_close(fd);
    }
    return 0;
}
