// The capture file: the bytes received during a call, appended as they came
// to TALVERO.CAP in the download folder while the capture is on.
#ifndef DIALLER_CAPTURE_H
#define DIALLER_CAPTURE_H

#include <cstdint>

// Alt-L: on when off, off when on. Puts what it did (on or off, the file, or
// why it could not) in `message`. 0 when done, 1 when the file cannot be opened.
int CaptureToggle(char *message, int size);
int CaptureOn();
// A received byte, as received.
void CaptureByte(uint8_t ch);
// What is held goes to the file, at a pause in the stream.
void CaptureFlush();
// At the end of the call: the capture ends and the file is closed.
void CaptureEnd();

#endif
