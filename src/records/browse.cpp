#include "records/browse.h"

#include <cstdint>

#include "pc/bios/dos.h"
#include "shell/message.h"
#include "shell/working_screen.h"
#include "talvero.h"

int first_time_flag = 1;

namespace {

// Reads the record at cur_rec_num into currec when it is one of the book's;
// a short read keeps the null record's bytes beyond it. -1 when the read fails.
int ReadCurrent(int fd) {
    EraseWorkingScreen();
    if (cur_rec_num < 0 || cur_rec_num >= max_records) return 0;
    int32_t offset = static_cast<int32_t>(cur_rec_num) * REC_SIZE;
    if (pc::dos_seek(fd, offset, pc::Seek::set) != offset) return -1;
    return pc::dos_read(fd, currec, REC_SIZE) < 0 ? -1 : 0;
}

// The book for browsing: created empty when missing; a book that may be read
// but not written is browsed all the same.
int OpenBook() {
    int fd = pc::dos_open(data_file_path, pc::OpenMode::read_write_create);
    return fd >= 0 ? fd : pc::dos_open(data_file_path, pc::OpenMode::read_only);
}

}  // namespace

int16_t CountRecords(int fd) {
    int32_t length = pc::dos_filelength(fd);
    if (length <= 0) return 0;
    int32_t records = length / REC_SIZE;
    return static_cast<int16_t>(records > INT16_MAX ? INT16_MAX : records);
}

int GetNextRecord() {
    if (remember == 0 && first_time_flag == 1) cur_rec_num = -1;
    int fd = OpenBook();
    if (fd < 0) {
        *currec = *nullrec;
        return 20;
    }
    max_records = CountRecords(fd);
    ++cur_rec_num;
    if (cur_rec_num >= max_records) cur_rec_num = 0;
    if (ReadCurrent(fd) < 0) ShowMessagePause("Unable to read the data file 745");
    pc::dos_close(fd);
    first_time_flag = 0;
    return 0;
}

int GetPreviousRecord() {
    int fd = OpenBook();
    if (fd < 0) return 0;
    max_records = CountRecords(fd);
    --cur_rec_num;
    if (cur_rec_num < 0) cur_rec_num = static_cast<int16_t>(max_records - 1);
    if (ReadCurrent(fd) < 0) ShowMessagePause("Unable to read the data file 788");
    pc::dos_close(fd);
    return 0;
}
