#include "records/save.h"

#include <cstdint>
#include <cstring>

#include "pc/dos.h"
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

}  // namespace

int SaveRecord() {
    int16_t rec_ctr = 0;
    int dat_fd = pc::dos_open(data_file_path, pc::OpenMode::read_write_create);
    if (dat_fd < 0) {
        ShowMessage("Unable to open the data file");
    } else {
        int32_t fsize = pc::dos_filelength(dat_fd);
        if (fsize / REC_SIZE >= MAX_RECORDS) {
            // One more would overflow the record numbers; an edit has made room
            // by its delete before it gets here.
            ShowMessage("The phone book is full");
            pc::dos_close(dat_fd);
            return 1;
        }
        if (fsize == 0) {
            if (pc::dos_write(dat_fd, newrec, REC_SIZE) != REC_SIZE || pc::dos_commit(dat_fd) != 0) {
                ShowMessage("Unable to write to data file");
                pc::dos_truncate(dat_fd, 0);  // the book stays empty
            }
        } else {
            char newstr[NAME_SIZE + 1];
            char filestr[NAME_SIZE + 1];
            CopyField(newstr, newrec->name, NAME_SIZE);
            bool done = false;
            while (!done) {
                int got = pc::dos_read(dat_fd, data_chunk, CHUNK_SIZE);
                if (got < 0) {
                    ShowMessagePause("Unable to read the data file 516");
                    break;
                }
                int16_t records = static_cast<int16_t>(got / REC_SIZE);
                if (records == 0) {
                    // Only an incomplete tail is left, which is no record to compare
                    // with: the new record follows every whole one.
                    if (newstr[0] == '\0') {
                        pc::dos_close(dat_fd);
                        return 1;
                    }
                    WriteTempFile(dat_fd, rec_ctr);
                    break;
                }
                for (int i = 0; i < records && !done; ++i) {
                    d = &data_chunk[i];
                    ++rec_ctr;
                    CopyField(filestr, d->name, NAME_SIZE);
                    if (newstr[0] == '\0') {
                        pc::dos_close(dat_fd);
                        return 1;
                    }
                    if (CompareNames(newstr, filestr) <= 0) {
                        WriteTempFile(dat_fd, rec_ctr - 1);
                        --rec_ctr;
                        done = true;
                        break;
                    }
                    // Greater: look at the follower, reading it ahead at a chunk's end.
                    bool follower = false;
                    char next[NAME_SIZE + 1];
                    if (i + 1 < records) {
                        CopyField(next, data_chunk[i + 1].name, NAME_SIZE);
                        follower = true;
                    } else {
                        DATAREC tmp;
                        int32_t position = pc::dos_tell(dat_fd);
                        int ahead = pc::dos_read(dat_fd, &tmp, REC_SIZE);
                        if (ahead < 0) {
                            ShowMessagePause("Unable to read the data file 563");
                            done = true;
                            break;
                        }
                        // A short read is the incomplete tail, not a record.
                        if (ahead == REC_SIZE) {
                            pc::dos_seek(dat_fd, position, pc::Seek::set);
                            CopyField(next, tmp.name, NAME_SIZE);
                            follower = true;
                        }
                    }
                    if (!follower || CompareNames(newstr, next) < 0) {
                        WriteTempFile(dat_fd, rec_ctr);
                        done = true;
                    }
                }
            }
        }
        pc::dos_close(dat_fd);
    }
    cur_rec_num = rec_ctr;
    std::memcpy(currec, newrec, sizeof(DATAREC));
    int fd = pc::dos_open(data_file_path, pc::OpenMode::read_only);
    if (fd >= 0) {
        max_records = CountRecords(fd);
        pc::dos_close(fd);
    }
    return 0;
}
