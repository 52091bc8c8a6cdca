#include "dialler/capture.h"

#include <cstdio>

#include "dialler/downloads.h"
#include "pc/bios/dos.h"
#include "pc/bios/dos_dir.h"
#include "talvero.h"

namespace {

constexpr int HOLD = 4096;  // bytes gathered before a write

struct t_capture {
    int handle;  // -1 while off
    int failed;  // a write went wrong: the capture has ended
    unsigned held;
    uint8_t buffer[HOLD];
    char path[PATH_SIZE * 4];
};

t_capture cap = {-1, 0, 0, {}, ""};

void Close() {
    CaptureFlush();
    pc::dos_close(cap.handle);
    cap.handle = -1;
}

}  // namespace

int CaptureOn() { return cap.handle >= 0; }

int CaptureToggle(char *message, int size) {
    if (cap.failed) {  // it ended itself: this key only hears of it
        cap.failed = 0;
        std::snprintf(message, size, "Capture off: writing %s failed", cap.path);
        return 0;
    }
    if (cap.handle >= 0) {
        Close();
        std::snprintf(message, size, cap.failed ? "Capture off: writing %s failed" : "Capture off: %s", cap.path);
        cap.failed = 0;
        return 0;
    }
    char folder[PATH_SIZE * 4 - 16];
    DownloadFolder(folder, sizeof folder);
    std::snprintf(cap.path, sizeof cap.path, "%s/TALVERO.CAP", folder);
    if (pc::dos_mkdir(folder) == 0) cap.handle = pc::dos_open(cap.path, pc::OpenMode::read_write_create);
    if (cap.handle < 0 || pc::dos_seek(cap.handle, 0, pc::Seek::end) < 0) {
        if (cap.handle >= 0) pc::dos_close(cap.handle);
        cap.handle = -1;
        std::snprintf(message, size, "Capture: cannot open %s", cap.path);
        return 1;
    }
    cap.failed = 0;
    cap.held = 0;
    std::snprintf(message, size, "Capture on: %s", cap.path);
    return 0;
}

void CaptureByte(uint8_t ch) {
    if (cap.handle < 0) return;
    cap.buffer[cap.held++] = ch;
    if (cap.held == HOLD) CaptureFlush();
}

void CaptureFlush() {
    if (cap.handle < 0 || cap.held == 0) return;
    if (pc::dos_write(cap.handle, cap.buffer, cap.held) != static_cast<int>(cap.held)) {
        // A full disk: what could not be written is dropped and the capture
        // ends rather than leave a file with a gap inside.
        cap.failed = 1;
        cap.held = 0;
        pc::dos_close(cap.handle);
        cap.handle = -1;
        return;
    }
    cap.held = 0;
}

void CaptureEnd() {
    if (cap.handle >= 0) Close();
}
