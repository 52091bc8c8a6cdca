// Keyboard, delay and console services of the platform.
#ifndef SCREEN_SERVICES_H
#define SCREEN_SERVICES_H

#include <cstdint>

uint16_t ReadKey();             // waits for a key and takes it
int KeyReady();                 // non-zero when a key waits; it stays there
void Delay(unsigned ms);        // at least `ms` milliseconds
void ClearScreen();             // blanks in the start-up attribute, cursor top left
void StdoutWrite(const char *text);  // unbuffered, text mode
void StdoutPutc(char ch);
[[noreturn]] void ProcessExit(int code);

#endif
