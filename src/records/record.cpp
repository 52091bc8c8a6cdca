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

unsigned char Fold(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

void Blank(char *field, int size) {
    std::memset(field, ' ', static_cast<size_t>(size - 1));
    field[size - 1] = '\0';
}

}  // namespace

void SetNullRec() {
    Blank(nullrec->name, NAME_SIZE);
    Blank(nullrec->address1, NAME_SIZE);
    Blank(nullrec->address2, NAME_SIZE);
    Blank(nullrec->csz, NAME_SIZE);
    Blank(nullrec->phone, NAME_SIZE);
    for (auto &line : nullrec->notes) Blank(line, NOTE_SIZE);
}

int CompareNames(const char *a, const char *b) {
    for (int i = 0; i < NAME_SIZE; ++i) {
        unsigned char x = Fold(static_cast<unsigned char>(a[i]));
        unsigned char y = Fold(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
    return 0;
}

void UpperAscii(char *text, int length) {
    for (int i = 0; i < length && text[i]; ++i)
        text[i] = static_cast<char>(Fold(static_cast<unsigned char>(text[i])));
}

int FieldLength(const char *field, int size) {
    const void *nul = std::memchr(field, '\0', static_cast<size_t>(size));
    return nul ? static_cast<int>(static_cast<const char *>(nul) - field) : size;
}

void CopyField(char *out, const char *field, int size) {
    int n = FieldLength(field, size);
    std::memcpy(out, field, static_cast<size_t>(n));
    std::memset(out + n, 0, static_cast<size_t>(size + 1 - n));
}
