/*
 * Carries a run from the first video query through the key loop to the exit. SetParms has to come
 * first, because it chooses the screen segment and allocates the records that drawing and browsing
 * use. MainLoop then shows the current record before each key and hands the key to one action,
 * until F10 or Esc ends it. ExitRoutine is the shared way out for the loop, for a failed
 * allocation and for lost keyboard input.
 */
#include "shell/talvero.h"

#include <cctype>
#include <cstring>

#include "dialler/dial.h"
#include "pc/bios/keyboard.h"
#include "pc/bios/memory.h"
#include "pc/bios/video.h"
#include "records/browse.h"
#include "records/delete.h"
#include "records/edit.h"
#include "records/record.h"
#include "records/search.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/services.h"
#include "settings/setup.h"
#include "settings/setup_screen.h"
#include "shell/position.h"
#include "shell/prompt.h"
#include "shell/qax.h"
#include "shell/working_screen.h"
#include "talvero.h"

uint8_t remember = 0;
char home_dir[PATH_SIZE] = "";
uint8_t origvmode = 0;
uint8_t origdpage = 0;
uint16_t *scr_address = nullptr;
int attr_n = 0, attr_a = 0, attr_e = 0, attr_s = 0, attr_su = 0;

namespace {

// The program's files lie beside it: the program path up to its last '/', in
// its own letter case; empty (the current directory) when it has none. A
// directory too long for the buffer fills it, and then no path built on it fits.
void TakeHomeDir(const char *program) {
    home_dir[0] = '\0';
    if (!program) return;
    const char *slash = std::strrchr(program, '/');
    if (!slash) return;
    // The 1 keeps the slash itself, so a file name can be appended directly: "bin/talvero" gives
    // "bin/".
    size_t length = static_cast<size_t>(slash - program) + 1;
    if (length > static_cast<size_t>(PATH_SIZE - 1)) length = PATH_SIZE - 1;
    std::memcpy(home_dir, program, length);
    home_dir[length] = '\0';
}

// Callers need no null check, since a failure ends the run in ExitRoutine. Setup is allocated
// last, so SaveLastPosition finds it null on that path and leaves the stored position alone.
template <typename T>
T *Allocate(size_t size, const char *message) {
    void *block = pc::mem_calloc(size);
    if (!block) {
        StdoutWrite(message);
        ExitRoutine(10);
    }
    return static_cast<T *>(block);
}

// Takes the pointer by reference and clears it, so a block that was never allocated or is already
// released is skipped.
template <typename T>
void Release(T *&block) {
    if (block) pc::mem_free(block);
    block = nullptr;
}

}  // namespace

int talvero_main(int argc, char *argv[]) {
    pc::set_input_lost_handler(ExitRoutine, KEY_F10);
    remember = 0;
    // Only the arguments after the program path: a path may hold "/r" itself.
    for (int i = 1; i < argc; ++i) {
        // Raising the argument in place lets the one search for "/R" below match "/r" too.
        for (char *p = argv[i]; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        if (std::strstr(argv[i], "/R")) remember = 1;
    }
    TakeHomeDir(argc > 0 ? argv[0] : nullptr);
    // The refusal of a 40-column screen comes before any allocation or mode change, so there is
    // nothing for ExitRoutine to undo.
    if (SetParms() == 10) ProcessExit(10);
    // Has to follow SetParms, which zeroes cur_rec_num. The stored number is loaded less one and
    // GetNextRecord below steps onto it: 5 in the file becomes 4, then 5.
    if (remember == 1) GetLastPosition();
    ShowWorkingScreen();
    GetNextRecord();
    MainLoop();
    ExitRoutine(0);
}

int SetParms() {
    pc::bios_get_video_mode(origvmode, origdpage);
    // Modes 0 and 1 have 40 columns and are refused. The 80-column text modes are kept as found,
    // and any other mode is switched to 3, which ExitRoutine reverses from origvmode.
    switch (origvmode) {
    case 0:
    case 1:
        StdoutWrite("\n80 x 25 character display required\n");
        return 10;
    case 2:
    case 3: scr_address = pc::video_segment(pc::kColourSegment); break;
    case 7: scr_address = pc::video_segment(pc::kMonoSegment); break;
    default:
        pc::bios_set_video_mode(3);
        scr_address = pc::video_segment(pc::kColourSegment);
        break;
    }
    ClearScreen();
    attr_n = 0x1E00;
    attr_a = 0x1F00;
    attr_e = 0x1C00;
    attr_s = 0x0C00;
    attr_su = 0x0B00;
    GetCursInfo();
    newrec = Allocate<DATAREC>(sizeof(DATAREC), "Memory allocation error: newrec\n");
    currec = Allocate<DATAREC>(sizeof(DATAREC), "Memory allocation error: currec\n");
    nullrec = Allocate<DATAREC>(sizeof(DATAREC), "Memory allocation error: nullrec\n");
    SetNullRec();
    cur_rec_num = 0;
    data_chunk = Allocate<DATAREC>(CHUNK_SIZE, "Memory allocation error: data_chunk\n");
    setup = Allocate<SETUP>(sizeof(SETUP), "Memory allocation error: setup\n");
    LoadSetup(0);
    return 0;
}

void MainLoop() {
    uint16_t key = 0;
    while (key != KEY_F10) {
        DisplayRecord(attr_n);
        key = ReadKey();
        switch (key) {
        // Esc is turned into F10 so that the loop condition has a single key to test.
        case KEY_ESC: key = KEY_F10; break;
        case KEY_F1: AddRecord(); break;
        case KEY_F2: EditRecord(); break;
        case KEY_F3:
        case KEY_DEL:
            if (AreYouSure()) DeleteRecord();
            break;
        case KEY_F4: SearchForString(); break;
        case KEY_F6: Setup(); break;
        case KEY_F7: DialPhone(); break;
        case KEY_F8: About(); break;
        case KEY_F9: QAX_Tell(); break;
        case KEY_PGDN:
        case KEY_ENTER:
        case KEY_PLUS:
        case KEY_GREY_PLUS: GetNextRecord(); break;
        case KEY_PGUP:
        case KEY_BACKSPACE:
        case KEY_MINUS:
        case KEY_GREY_MINUS: GetPreviousRecord(); break;
        case KEY_HOME:
            cur_rec_num = -1;
            GetNextRecord();
            break;
        case KEY_END:
            // One before the last index, because GetNextRecord moves on by one: with 10 records 8
            // becomes 9.
            cur_rec_num = static_cast<int16_t>(max_records - 2);
            GetNextRecord();
            break;
        case KEY_ALT_S:
        case KEY_ALT_R:
            LoadSetup(key);
            // Stepping back first makes GetNextRecord read the same index again, now from the book
            // that LoadSetup selected.
            --cur_rec_num;
            GetNextRecord();
            break;
        default: break;  // F5 among them: saving happens inside the entry screens
        }
    }
}

void ExitRoutine(int errorlevel) {
    uint8_t mode, page;
    pc::bios_get_video_mode(mode, page);
    if (mode != origvmode) pc::bios_set_video_mode(origvmode);
    // Has to run before setup is released, because SaveLastPosition reads the data file name from
    // it.
    if (remember == 1) SaveLastPosition();
    CursPos(19, 0);
    Release(nullrec);
    Release(data_chunk);
    Release(newrec);
    Release(currec);
    Release(setup);
    ProcessExit(errorlevel);
}
