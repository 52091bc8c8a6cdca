// Byte input and output on the PC's I/O ports: the master 8259 at 0x20 and
// 0x21 and the UARTs of COM1 to COM4 at 0x3F8, 0x2F8, 0x3E8 and 0x2E8, eight
// registers each. Other ports read 0xFF and ignore writes.
#ifndef PC_PORTS_H
#define PC_PORTS_H

#include <cstdint>

namespace pc {

struct ComLinks;
class Pic8259;
class Uart16550;

uint8_t inportb(uint16_t port);
void outportb(uint16_t port, uint8_t value);

// The chips behind the ports.
Pic8259 &pic();
Uart16550 &com_port(int index);  // 0 to 3 for COM1 to COM4
constexpr uint16_t kPicBase = 0x20;  // and 0x21
constexpr uint16_t kComBase[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr int kComIrq[4] = {4, 3, 4, 3};  // COM3 shares COM1's line, COM4 COM2's

// Power-on and power-off of the board, called by machine_start and
// machine_stop: the controller and CPU as the BIOS leaves them, each UART a
// 16550A with the link handed in for its port.
void ports_start(ComLinks links);
void ports_stop();

}  // namespace pc

#endif
