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

class Pic8259 {
public:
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
    uint8_t vector_base_ = 0x08;
    bool read_isr_ = false;  // OCW3 chose the in-service register for port 0x20
    // Initialisation sequence after ICW1: which word port 0x21 takes next.
    enum class Init { none, icw2, icw3, icw4 } init_ = Init::none;
    bool single_ = true;
    bool need_icw4_ = false;
};

}  // namespace pc

#endif
