/*
 * Turns line levels and port writes into the vector the CPU should take next. set_line latches
 * requests in irr_, pending() weighs them against the mask and the levels in service, and
 * acknowledge() moves the winner to isr_. It blocks its own and lower levels there until an
 * end-of-interrupt command clears it.
 */
#include "pc/board/pic8259.h"

#include <bit>

namespace pc {

using namespace pic_bit;

void Pic8259::reset() { *this = Pic8259{}; }

uint8_t Pic8259::read(int offset) const {
    if (offset & 1) return imr_;
    return read_isr_ ? isr_ : irr_;
}

void Pic8259::write(int offset, uint8_t value) {
    if (offset & 1) {
        switch (init_) {
        case Init::icw2:
            vector_base_ = value & ICW2_VECTOR_MASK;
            // After ICW1 = 0x13 (single, ICW4 follows) the next state is icw4; with the single bit
            // clear it would be icw3 first. Until the sequence ends, writes to this port do not
            // reach the mask.
            init_ = !single_ ? Init::icw3 : need_icw4_ ? Init::icw4 : Init::none;
            return;
        case Init::icw3:
            init_ = need_icw4_ ? Init::icw4 : Init::none;
            return;
        case Init::icw4:
            init_ = Init::none;
            return;
        case Init::none:
            imr_ = value;  // OCW1
            return;
        }
        return;
    }
    if (value & ICW1) {  // start again; a line must rise anew to request
        single_ = value & ICW1_SNGL;
        need_icw4_ = value & ICW1_IC4;
        irr_ = 0;
        isr_ = 0;
        imr_ = 0;
        read_isr_ = false;
        init_ = Init::icw2;
        return;
    }
    if (value & OCW3) {  // only the register-read selection matters here
        if (value & OCW3_RR) read_isr_ = value & OCW3_RIS;
        return;
    }
    // OCW2. Rotation and set-priority commands are not used on the PC and are
    // ignored.
    switch (value & OCW2_COMMAND_MASK) {
    case OCW2_NONSPECIFIC_EOI:  // the highest-priority level in service
        // Level 0 has the highest priority, so the first bit found is the one to clear; with isr_
        // = 0x18 only level 3 ends.
        for (int n = 0; n < 8; ++n) {
            if (isr_ & (1u << n)) {
                isr_ &= static_cast<uint8_t>(~(1u << n));
                break;
            }
        }
        return;
    case OCW2_SPECIFIC_EOI:
        isr_ &= static_cast<uint8_t>(~(1u << (value & OCW2_LEVEL_MASK)));
        return;
    default:
        return;
    }
}

void Pic8259::set_line(int line, bool high) {
    uint8_t bit = static_cast<uint8_t>(1u << (line & 7));
    bool was = lines_ & bit;
    if (high) {
        lines_ |= bit;
        // Only a rise latches a request. A line still high after acknowledge() stays quiet until
        // it falls and rises again.
        if (!was) irr_ |= bit;
    } else {
        lines_ &= static_cast<uint8_t>(~bit);
        irr_ &= static_cast<uint8_t>(~bit);
    }
}

int Pic8259::pending() const {
    uint8_t requests = irr_ & static_cast<uint8_t>(~imr_);
    unsigned levels = requests | isr_;
    if (!levels) return -1;
    int n = std::countr_zero(levels);
    return (isr_ & (1u << n)) ? -1 : n;  // this level or a higher one is in service
}

int Pic8259::acknowledge() {
    int n = pending();
    if (n < 0) return -1;
    uint8_t bit = static_cast<uint8_t>(1u << n);
    irr_ &= static_cast<uint8_t>(~bit);
    isr_ |= bit;
    return vector_base_ + n;
}

}  // namespace pc
