// The BIOS key codes the system binds: scan code x 256 + character code.
#ifndef SCREEN_KEYS_H
#define SCREEN_KEYS_H

#include <cstdint>

// Names the 16-bit values that are compared whole with what ReadKey returns. The low byte is the
// character a key types, zero for function, cursor and Alt keys, so the field editor can take
// typed text from that byte alone.
constexpr uint16_t KEY_ESC = 0x011B;
constexpr uint16_t KEY_BACKSPACE = 0x0E08;
constexpr uint16_t KEY_TAB = 0x0F09;
constexpr uint16_t KEY_ENTER = 0x1C0D;
// The main and grey keys type the same character, 0x2D or 0x2B, and differ only in the scan code,
// so code accepting either must test both values.
constexpr uint16_t KEY_MINUS = 0x0C2D;
constexpr uint16_t KEY_PLUS = 0x0D2B;
constexpr uint16_t KEY_GREY_MINUS = 0x4A2D;
constexpr uint16_t KEY_GREY_PLUS = 0x4E2B;
constexpr uint16_t KEY_F1 = 0x3B00;
constexpr uint16_t KEY_F2 = 0x3C00;
constexpr uint16_t KEY_F3 = 0x3D00;
constexpr uint16_t KEY_F4 = 0x3E00;
constexpr uint16_t KEY_F5 = 0x3F00;
constexpr uint16_t KEY_F6 = 0x4000;
constexpr uint16_t KEY_F7 = 0x4100;
constexpr uint16_t KEY_F8 = 0x4200;
constexpr uint16_t KEY_F9 = 0x4300;
constexpr uint16_t KEY_F10 = 0x4400;
constexpr uint16_t KEY_HOME = 0x4700;
constexpr uint16_t KEY_UP = 0x4800;
constexpr uint16_t KEY_PGUP = 0x4900;
constexpr uint16_t KEY_LEFT = 0x4B00;
constexpr uint16_t KEY_RIGHT = 0x4D00;
constexpr uint16_t KEY_END = 0x4F00;
constexpr uint16_t KEY_DOWN = 0x5000;
constexpr uint16_t KEY_PGDN = 0x5100;
constexpr uint16_t KEY_INS = 0x5200;
constexpr uint16_t KEY_DEL = 0x5300;
constexpr uint16_t KEY_CTRL_LEFT = 0x7300;
constexpr uint16_t KEY_CTRL_RIGHT = 0x7400;
// Same scan code as KEY_Y, 0x15, but with control character 0x19 in the low byte.
constexpr uint16_t KEY_CTRL_Y = 0x1519;
constexpr uint16_t KEY_ALT_B = 0x3000;
constexpr uint16_t KEY_ALT_D = 0x2000;
constexpr uint16_t KEY_ALT_G = 0x2200;
constexpr uint16_t KEY_ALT_H = 0x2300;
constexpr uint16_t KEY_ALT_L = 0x2600;
constexpr uint16_t KEY_ALT_R = 0x1300;
constexpr uint16_t KEY_ALT_S = 0x1F00;
constexpr uint16_t KEY_ALT_U = 0x1600;
constexpr uint16_t KEY_ALT_Z = 0x2C00;
// Upper and lower case are separate codes: 0x59 and 0x79 under one scan code.
constexpr uint16_t KEY_Y = 0x1559;
constexpr uint16_t KEY_y = 0x1579;
constexpr uint16_t KEY_N = 0x314E;
constexpr uint16_t KEY_n = 0x316E;

#endif
