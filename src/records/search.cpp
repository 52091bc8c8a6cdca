#include "records/search.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "pc/bios/dos.h"
#include "records/record.h"
#include "screen/editor.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/services.h"
#include "shell/working_screen.h"
#include "talvero.h"

namespace {

constexpr int SCH_LEN = 40;
const char kBlankField[] = "                                        ";  // 40
static_assert(sizeof kBlankField - 1 == SCH_LEN);

// The search line and its menu over the bottom rows of the menu box; columns
// 63 and 64 of row 17 keep the function-key menu's blank and frame side.
void ShowSearchScreen() {
    ScrPrintf(17, 15, "\xB3 ", 0x1F00);
    ScrPrintf(17, 17, "Find: ", 0x9C00);
    ScrPrintf(17, 23, kBlankField, 0x0400);
    ScrPrintf(18, 15, "\xB3 ", 0x1F00);
    ScrPrintf(18, 17, "<Enter>", 0x1B00);
    ScrPrintf(18, 24, "-Next    ", 0x1E00);
    ScrPrintf(18, 33, "F4", 0x1B00);
    ScrPrintf(18, 35, "-New Sch Str    ", 0x1E00);
    ScrPrintf(18, 51, "F10", 0x1B00);
    ScrPrintf(18, 54, "-Stop Sch", 0x1E00);
    ScrPrintf(18, 63, " \xB3", 0x1F00);
    WSBottomLine();
}

int EndSearch(int result) {
    CursOff();
    WSMenu();
    return result;
}

// The text of a field of the copy: what the screen can show of it, never past
// `size` bytes.
std::string_view FieldText(const char *field, int size) {
    return {field, static_cast<size_t>(FieldLength(field, size))};
}

// a-z to A-Z over a whole stretch of bytes, no other byte changed. Eight
// bytes are folded at once: per byte, bit 7 of (low seven bits + 0x1F) says
// "at least 'a'", of (low seven bits + 0x05) "beyond 'z'"; neither sum carries
// into the next byte, and bytes from 0x80 up are left out. A search of the
// whole book spends most of its time here.
void FoldAll(char *bytes, size_t count) {
    constexpr uint64_t ones = 0x0101010101010101ull;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t x;
        std::memcpy(&x, bytes + i, 8);
        uint64_t low7 = x & (0x7F * ones);
        uint64_t from_a = low7 + (0x80 - 'a') * ones;
        uint64_t past_z = low7 + (0x80 - 'z' - 1) * ones;
        uint64_t lower = from_a & ~past_z & ~x & (0x80 * ones);
        x ^= lower >> 2;  // bit 7 down to bit 5: the 0x20 of the small letters
        std::memcpy(bytes + i, &x, 8);
    }
    for (; i < count; ++i)
        if (bytes[i] >= 'a' && bytes[i] <= 'z') bytes[i] = static_cast<char>(bytes[i] - 32);
}

}  // namespace

int FindStringInRecord(char *schstr) {
    DATAREC tmp;
    std::memcpy(&tmp, d, sizeof tmp);  // the chunk itself stays as read
    std::string_view text(reinterpret_cast<char *>(&tmp), offsetof(DATAREC, future));
    FoldAll(reinterpret_cast<char *>(&tmp), text.size());
    UpperAscii(schstr, SCH_LEN);
    std::string_view wanted(schstr, static_cast<size_t>(FieldLength(schstr, SCH_LEN)));
    // Most records hold the string nowhere: one pass over all their text bytes
    // says so before the fields are looked at one by one.
    if (text.find(wanted) == std::string_view::npos) return 0;
    // 33 characters of an address field, 40 of a note line; a match never
    // spans two fields.
    const char *fields[] = {tmp.name, tmp.address1, tmp.address2, tmp.csz, tmp.phone};
    for (const char *field : fields)
        if (FieldText(field, NAME_SIZE - 1).find(wanted) != std::string_view::npos) return 1;
    for (const char *line : tmp.notes)
        if (FieldText(line, NOTE_SIZE - 1).find(wanted) != std::string_view::npos) return 1;
    return 0;
}

int SearchForString() {
    char schstr[SCH_LEN + 1];
    ShowSearchScreen();
    for (;;) {
        if (ScrGets(17, 23, SCH_LEN, attr_s, schstr) == KEY_ESC) return EndSearch(1);
        int32_t rec_ctr = 0;
        int dat_fd = pc::dos_open(data_file_path, pc::OpenMode::read_only);
        if (dat_fd < 0) return EndSearch(1);
        bool new_string = false;
        int bytes;
        while (!new_string && rec_ctr < MAX_RECORDS && (bytes = pc::dos_read(dat_fd, data_chunk, CHUNK_SIZE)) > 0) {
            int16_t records_read = static_cast<int16_t>(bytes / REC_SIZE);
            // Records past the last number a record can have are never shown.
            if (records_read > MAX_RECORDS - rec_ctr) records_read = static_cast<int16_t>(MAX_RECORDS - rec_ctr);
            for (int i = 0; i < records_read && !new_string; ++i, ++rec_ctr) {
                d = data_chunk + i;
                if (!FindStringInRecord(schstr)) continue;
                cur_rec_num = static_cast<int16_t>(rec_ctr);
                EraseWorkingScreen();
                std::memcpy(currec, d, sizeof(DATAREC));
                DisplayRecord(attr_n);
                uint16_t key = ReadKey();
                if (key == KEY_ESC || key == KEY_F10) {
                    pc::dos_close(dat_fd);
                    return EndSearch(0);
                }
                if (key == KEY_F4) new_string = true;
            }
        }
        pc::dos_close(dat_fd);
        if (!new_string) return EndSearch(0);
        ScrPrintf(17, 23, kBlankField, attr_s);
    }
}
