// A host without a terminal, for tests: keys come from a script, the clock is
// virtual (a 2000 ms wait takes no real time), output is kept for inspection.
#ifndef PC_HEADLESS_HOST_H
#define PC_HEADLESS_HOST_H

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "pc/host.h"

namespace pc {

// Thrown when the program waits for a key and the script has none left.
struct ScriptExhausted : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class HeadlessHost : public Host {
public:
    explicit HeadlessHost(uint8_t mode = 3) : mode_(mode) {}

    // Script steps, taken one at a time whenever the program waits for a key.
    HeadlessHost &key(uint16_t code);
    HeadlessHost &keys(std::initializer_list<uint16_t> codes);
    HeadlessHost &type(std::string_view text);  // printable ASCII with scan codes
    HeadlessHost &then(std::function<void()> step);  // runs at the next key wait
    HeadlessHost &lose_input(int after_ms = -1);     // the user's input ends here (or `after_ms` later)
    // Steps taken `ms` of virtual time after the step before them, whether or
    // not the program is then waiting for a key: for loops that only test.
    HeadlessHost &key_after(int ms, uint16_t code);
    HeadlessHost &after(int ms, std::function<void()> step);

    std::size_t steps_left() const { return script_.size(); }
    const std::string &stdout_text() const { return stdout_; }
    int64_t elapsed_ms() const { return clock_ns_ / 1'000'000; }

    uint8_t startup_mode() override { return mode_; }
    int64_t now_ns() override { return clock_ns_; }
    void present(bool) override {
        if (on_present) on_present();
    }

    // Runs at every presented frame: to see what is shown only for a while.
    std::function<void()> on_present;
    void wait(int64_t deadline_ns, bool for_key, std::vector<pollfd> &fds) override;
    void write_stdout(const char *text, std::size_t length) override { stdout_.append(text, length); }
    bool input_lost() override { return lost_; }
    bool virtual_clock() const override { return true; }

private:
    struct Step {
        uint16_t key = 0;
        std::function<void()> action;
        bool lose = false;
        int delay_ms = -1;  // a timed step: taken this long after the step before
    };

    void take(const Step &step);

    uint8_t mode_;
    int64_t clock_ns_ = 0;
    int64_t last_step_ns_ = 0;
    bool lost_ = false;
    std::deque<Step> script_;
    std::string stdout_;
};

}  // namespace pc

#endif
