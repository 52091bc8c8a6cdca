// Sending and reading characters through the rings of the serial driver.
#ifndef SERIAL_COMM_H
#define SERIAL_COMM_H

#include <cstdint>

int Send_char(uint8_t tx_char);  // 1 queued, -1 ring full (dropped)
int Send_full();                 // 1 when Send_char would drop a character now
int Read_char();                 // the oldest receive word, or -2 when none

// Writes a command straight to the UART's THR, past the rings, 25 ms after
// each character.
void SendCommand(const char *command);

#endif
