// The PC's master 8259A interrupt controller in the mode the BIOS sets up:
// edge-triggered requests, fully nested priorities (line 0 highest), normal
// (non-automatic) end of interrupt, vectors 08h to 0Fh.
//
// A request is latched on the rising edge of its line and must still be up
// when the CPU takes it; a line that falls first withdraws its request (the
// chip would answer with a spurious IRQ 7, which this model leaves out). A line
// that stays up raises no second request.
#ifndef PC_PIC8259_H
#define PC_PIC8259_H

#include <cstdint>

namespace pc {

// Command words and their bits as the data sheet names them.
namespace pic_bit {
// ICW1 (port 0x20 with D4 set).
constexpr uint8_t ICW1 = 0x10;
constexpr uint8_t ICW1_IC4 = 0x01;   // an ICW4 follows
constexpr uint8_t ICW1_SNGL = 0x02;  // single controller: no ICW3
constexpr uint8_t ICW1_ADI = 0x04;   // call address interval (8080 mode only)
constexpr uint8_t ICW1_LTIM = 0x08;  // level-triggered mode
// ICW2: T7 to T3 of the vector; the line's number fills in the rest.
constexpr uint8_t ICW2_VECTOR_MASK = 0xF8;
// OCW3 (port 0x20 with D4 clear, D3 set).
constexpr uint8_t OCW3 = 0x08;
constexpr uint8_t OCW3_RIS = 0x01;  // read the in-service register (else the request register)
constexpr uint8_t OCW3_RR = 0x02;   // take RIS
constexpr uint8_t OCW3_P = 0x04;    // poll command
// OCW2 (port 0x20 with D4 and D3 clear): R, SL and EOI select the command,
// L2 to L0 the level.
constexpr uint8_t OCW2_COMMAND_MASK = 0xE0;
constexpr uint8_t OCW2_NONSPECIFIC_EOI = 0x20;
constexpr uint8_t OCW2_SPECIFIC_EOI = 0x60;
constexpr uint8_t OCW2_LEVEL_MASK = 0x07;
// IMR bits of the lines the BIOS leaves unmasked: timer, keyboard, cascade, diskette.
constexpr uint8_t BIOS_UNMASKED = 0x01 | 0x02 | 0x04 | 0x40;
}  // namespace pic_bit

class Pic8259 {
public:
    static constexpr uint8_t kBiosVectorBase = 0x08;

    Pic8259() { reset(); }

    // As the BIOS leaves it: vector base 08h, lines 0, 1, 2 and 6 unmasked.
    void reset();

    // Port 0x20 (`offset` 0) and 0x21 (`offset` 1).
    uint8_t read(int offset) const;
    void write(int offset, uint8_t value);

    // The level of request line `line` (0 to 7).
    void set_line(int line, bool high);
    bool line(int line) const { return (lines_ >> line) & 1; }

    // The line the CPU would be interrupted for now, or -1.
    int pending() const;
    // The CPU takes the pending request: it goes in service. Returns the
    // vector number, or -1 when nothing is pending.
    int acknowledge();

    uint8_t irr() const { return irr_; }
    uint8_t isr() const { return isr_; }
    uint8_t imr() const { return imr_; }
    uint8_t vector_base() const { return vector_base_; }

private:
    uint8_t irr_ = 0;
    uint8_t isr_ = 0;
    uint8_t imr_ = 0;
    uint8_t lines_ = 0;
    uint8_t vector_base_ = kBiosVectorBase;
    bool read_isr_ = false;  // OCW3 chose the in-service register for port 0x20
    // Initialisation sequence after ICW1: which word port 0x21 takes next.
    enum class Init { none, icw2, icw3, icw4 } init_ = Init::none;
    bool single_ = true;
    bool need_icw4_ = false;
};

}  // namespace pc

#endif
