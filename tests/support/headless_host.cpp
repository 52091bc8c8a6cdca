#include "support/headless_host.h"

#include "pc/bios/keyboard.h"
#include "pc/bios/keymap.h"

namespace pc {
namespace {
constexpr int64_t kStepTimeoutNs = 3600'000'000'000;
}

HeadlessHost &HeadlessHost::key(uint16_t code) {
    script_.push_back(Step{code, {}, false});
    return *this;
}

HeadlessHost &HeadlessHost::keys(std::initializer_list<uint16_t> codes) {
    for (uint16_t c : codes) key(c);
    return *this;
}

HeadlessHost &HeadlessHost::type(std::string_view text) {
    for (char c : text) {
        uint16_t code = key_for_char(c);
        if (code == 0) throw std::invalid_argument("not a printable ASCII character");
        key(code);
    }
    return *this;
}

HeadlessHost &HeadlessHost::then(std::function<void()> step) {
    script_.push_back(Step{0, std::move(step), false});
    return *this;
}

HeadlessHost &HeadlessHost::lose_input(int after_ms) {
    script_.push_back(Step{0, {}, true, after_ms});
    return *this;
}

HeadlessHost &HeadlessHost::key_after(int ms, uint16_t code) {
    script_.push_back(Step{code, {}, false, ms});
    return *this;
}

HeadlessHost &HeadlessHost::after(int ms, std::function<void()> step) {
    script_.push_back(Step{0, std::move(step), false, ms});
    return *this;
}

void HeadlessHost::take(const Step &step) {
    last_step_ns_ = clock_ns_;
    if (step.action) step.action();
    else if (step.lose) lost_ = true;
    else keyboard_push(step.key);
}

void HeadlessHost::wait(int64_t deadline_ns, bool for_key, std::vector<pollfd> &fds) {
    // Descriptors are looked at without waiting, so real links still work
    // while no real time passes.
    for (pollfd &p : fds) p.revents = 0;
    if (!fds.empty()) ::poll(fds.data(), fds.size(), 0);
    if (!script_.empty() && script_.front().delay_ms >= 0) {
        int64_t due = last_step_ns_ + int64_t{script_.front().delay_ms} * 1'000'000;
        if (due <= clock_ns_ || deadline_ns < 0 || due <= deadline_ns) {
            if (due > clock_ns_) clock_ns_ = due;
            Step step = std::move(script_.front());
            script_.pop_front();
            take(step);
            return;
        }
    }
    if (deadline_ns >= 0) {
        if (deadline_ns > clock_ns_) clock_ns_ = deadline_ns;
        // A program that spins without ever taking the next step would run for
        // ever in virtual time.
        if (clock_ns_ - last_step_ns_ > kStepTimeoutNs)
            throw ScriptExhausted("the program ran an hour of virtual time without taking the next script step");
        return;
    }
    // Nothing due and no key to come: on a virtual clock such a wait would
    // never end.
    if (!for_key) throw ScriptExhausted("the program waits with nothing due and no key to come");
    if (lost_) return;
    // Run checks until a key is delivered or the input is declared lost.
    while (!script_.empty()) {
        if (script_.front().delay_ms >= 0) return;  // taken by the next wait, at its time
        Step step = std::move(script_.front());
        script_.pop_front();
        bool is_check = static_cast<bool>(step.action);
        take(step);
        if (!is_check) return;
    }
    throw ScriptExhausted("the key script ran out while the program waits for a key");
}

}  // namespace pc
