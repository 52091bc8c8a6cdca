#include "settings/setup_screen.h"

#include <cstdio>
#include <cstdlib>

#include "pc/bios/dos.h"
#include "records/browse.h"
#include "records/record.h"
#include "screen/box.h"
#include "screen/editor.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "settings/setup.h"
#include "shell/message.h"
#include "shell/working_screen.h"
#include "talvero.h"

namespace {

constexpr int FRAME = 0x4E00;
constexpr int VALUE = 0x0B00;
constexpr int FIELD_COL = 38;
constexpr int FIELDS = 5;

const char *const kLabels[FIELDS] = {
    "          Comm Port: ",
    "  Modem Dial String: ",
    "Modem Hangup String: ",
    " Modem Reset String: ",
    "  Talvero Data File: ",
};
const int kWidths[FIELDS] = {1, 24, 24, 24, 12};

char comm_port_str[8];

// The port field holds one cell, so 12 cannot be typed and a port of 10 or
// more is shown, and then saved, as its first digit.
void ShowPort() {
    std::snprintf(comm_port_str, sizeof comm_port_str, "%d", setup->comm_port);
    comm_port_str[1] = '\0';
    ScrPrintf(11, FIELD_COL, comm_port_str, attr_su);
}

void ShowCommand(int row, char *command, int size) {
    UpperAscii(command, size);
    command[size - 1] = '\0';
    ScrPrintf(row, FIELD_COL, command, attr_su);
}

char *Target(int field) {
    switch (field) {
    case 0: return comm_port_str;
    case 1: return setup->dial_str;
    case 2: return setup->hangup_str;
    case 3: return setup->reset_str;
    default: return setup->data_file_name;
    }
}

}  // namespace

int ShowSetupScreen() {
    BoxTop(10, 15, 48, FRAME);
    static const char kBlanks[] = "                        ";  // 24
    for (int i = 0; i < FIELDS; ++i) {
        int row = 11 + i;
        BoxLine(row, 15, 48, kLabels[i], 1, FRAME);
        ScrPrintf(row, FIELD_COL, kBlanks + (24 - kWidths[i]), VALUE);
    }
    BoxBottom(16, 15, 48, FRAME);
    return 0;
}

int AdjustSettings() {
    int fd = pc::dos_open(cfg_file_path, pc::OpenMode::read_write_create);
    if (fd < 0) {
        ShowMessagePause("Unable to open file TALVERO.CFG");
        return 1;
    }
    // The screen shows what the file holds; a short read (a file just created)
    // leaves the fields blank and the rest of the record as it was.
    comm_port_str[0] = '\0';
    int got = pc::dos_read(fd, setup, sizeof(SETUP));
    pc::dos_close(fd);
    if (got == static_cast<int>(sizeof(SETUP))) {
        ShowPort();
        ShowCommand(12, setup->dial_str, sizeof setup->dial_str);
        ShowCommand(13, setup->hangup_str, sizeof setup->hangup_str);
        ShowCommand(14, setup->reset_str, sizeof setup->reset_str);
        ShowCommand(15, setup->data_file_name, sizeof setup->data_file_name);
    }
    int field = 0;
    int key;
    do {
        key = ScrEdits(static_cast<uint8_t>(11 + field), FIELD_COL, kWidths[field], attr_su, Target(field));
        if (field == 0) setup->comm_port = static_cast<int16_t>(std::atoi(comm_port_str));
        field = key == KEY_UP ? (field + FIELDS - 1) % FIELDS : (field + 1) % FIELDS;
    } while (key != KEY_ESC && key != KEY_F5);
    if (key == KEY_F5) {
        if (!IsBookName(setup->data_file_name, sizeof setup->data_file_name)) {
            // As after a failed write: nothing written, the edits stay in memory.
            ShowMessagePause("Unable to use that data file name");
            return 1;
        }
        // Whole or not at all: a full disk leaves the file as it was.
        int written = WriteSetupFile();
        if (written != 0) {
            // The edits stay in memory as typed; nothing is reloaded.
            ShowMessagePause(written == SETUP_NOT_LOCKED ? "Unable to lock TALVERO.CFG" : "Unable to write to TALVERO.CFG");
            return 1;
        }
    }
    // After Esc, reading the file again drops every change made in memory.
    LoadSetup(0);
    return 0;
}

int Setup() {
    ShowSetupScreen();
    AdjustSettings();
    ShowWorkingScreen();
    --cur_rec_num;
    GetNextRecord();
    return 0;
}
