/*
 * Forwards each call to one platform routine, so that screen code needs no platform headers for
 * keyboard, delay, console or exit.
 */
#include "screen/services.h"

#include "pc/bios/clock.h"
#include "pc/bios/console.h"
#include "pc/bios/keyboard.h"
#include "pc/bios/process.h"

uint16_t ReadKey() { return pc::bios_read_key(); }

// Turns the platform's answer into exactly 1 or 0.
int KeyReady() { return pc::bios_key_ready() ? 1 : 0; }

void Delay(unsigned ms) { pc::delay_ms(ms); }

void ClearScreen() { pc::console_clear(); }

void StdoutWrite(const char *text) { pc::console_puts(text); }

void StdoutPutc(char ch) { pc::console_putc(ch); }

void ProcessExit(int code) { pc::process_exit(code); }
