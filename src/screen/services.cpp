#include "screen/services.h"

#include "pc/clock.h"
#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/process.h"

uint16_t ReadKey() { return pc::bios_read_key(); }

int KeyReady() { return pc::bios_key_ready() ? 1 : 0; }

void Delay(unsigned ms) { pc::delay_ms(ms); }

void ClearScreen() { pc::console_clear(); }

void StdoutWrite(const char *text) { pc::console_puts(text); }

void StdoutPutc(char ch) { pc::console_putc(ch); }

void ProcessExit(int code) { pc::process_exit(code); }
