// The keyboard buffer: bounded, and the keys a call names taken first.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pc/bios/keyboard.h"
#include "pc/machine.h"
#include "support/headless_host.h"

namespace {

constexpr uint16_t kF10 = 0x4400, kAltH = 0x2300, kEsc = 0x011B;

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override { pc::machine_start(host); }
    void TearDown() override { pc::machine_stop(); }

    // Every key that waits, in the order the program reads them.
    std::vector<uint16_t> TakeAll() {
        std::vector<uint16_t> keys;
        while (pc::bios_next_key() != 0) {
            EXPECT_TRUE(pc::bios_key_ready());
            keys.push_back(pc::bios_read_key());
        }
        return keys;
    }

    pc::HeadlessHost host;
};

uint16_t Letter(std::size_t i) { return static_cast<uint16_t>(0x1E61 + i % 26); }

TEST_F(Keyboard, APasteBeyondTheBoundLosesItsTailAndKeepsItsOrder) {
    const std::size_t pasted = pc::kKeyboardBufferKeys + 1000;
    for (std::size_t i = 0; i < pasted; ++i) pc::keyboard_push(Letter(i));
    std::vector<uint16_t> keys = TakeAll();
    ASSERT_EQ(keys.size(), pc::kKeyboardBufferKeys);
    for (std::size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(keys[i], Letter(i)) << i;
    // Once it has room again the buffer takes keys as before.
    pc::keyboard_push(kEsc);
    EXPECT_EQ(TakeAll(), std::vector<uint16_t>{kEsc});
}

TEST_F(Keyboard, UrgentKeysGoAheadInTheirOrderOnlyWhileNamed) {
    const uint16_t urgent[] = {kF10, kAltH};
    pc::set_urgent_keys(urgent, 2);
    // Even with the buffer full: a full buffer drops a paste, not F10.
    for (std::size_t i = 0; i < pc::kKeyboardBufferKeys; ++i) pc::keyboard_push(Letter(i));
    pc::keyboard_push(kAltH);
    pc::keyboard_push(kF10);
    EXPECT_EQ(pc::bios_next_key(), kAltH);
    EXPECT_EQ(pc::bios_read_key(), kAltH);
    EXPECT_EQ(pc::bios_read_key(), kF10);
    EXPECT_EQ(pc::bios_read_key(), Letter(0));
    pc::keyboard_flush();
    EXPECT_EQ(pc::bios_next_key(), 0);

    pc::set_urgent_keys(nullptr, 0);
    for (uint16_t k : {Letter(0), kF10, Letter(1)}) pc::keyboard_push(k);
    EXPECT_EQ(TakeAll(), (std::vector<uint16_t>{Letter(0), kF10, Letter(1)}));
}

}  // namespace
