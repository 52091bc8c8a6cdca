/*
 * Holds the buffers, record position and paths shared by the record code, and blanks the null
 * record.
 */
#include "records/record.h"

#include <cstring>

DATAREC *newrec = nullptr;
DATAREC *currec = nullptr;
DATAREC *nullrec = nullptr;
DATAREC *data_chunk = nullptr;
DATAREC *d = nullptr;
int16_t cur_rec_num = 0;
int16_t max_records = 0;
char data_file_path[PATH_SIZE] = "";
char temp_file_path[PATH_SIZE] = "";

namespace {

void Blank(char *field, int size) {
    std::memset(field, ' ', static_cast<size_t>(size - 1));
    field[size - 1] = '\0';
}

}  // namespace

// nullrec must already point at a record; its `future` bytes are left alone, though NothingShown
// compares them too.
void SetNullRec() {
    Blank(nullrec->name, NAME_SIZE);
    Blank(nullrec->address1, NAME_SIZE);
    Blank(nullrec->address2, NAME_SIZE);
    Blank(nullrec->csz, NAME_SIZE);
    Blank(nullrec->phone, NAME_SIZE);
    for (auto &line : nullrec->notes) Blank(line, NOTE_SIZE);
}
