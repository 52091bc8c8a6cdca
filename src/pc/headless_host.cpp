/*
 * Plays a prepared script of keys and callbacks in place of a user. Calls that add steps return
 * the host, so they chain; wait() takes steps from the front, and only when it is given no
 * deadline and the program wants a key. A wait with a deadline just moves the clock.
 */
#include "pc/headless_host.h"

#include "pc/keyboard.h"
#include "pc/keymap.h"

namespace pc {

HeadlessHost &HeadlessHost::key(uint16_t code) {
    script_.push_back(Step{code, {}, false});
    return *this;
}

HeadlessHost &HeadlessHost::keys(std::initializer_list<uint16_t> codes) {
    for (uint16_t c : codes) key(c);
    return *this;
}

// Characters ahead of an unprintable one are already queued when the exception leaves.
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

HeadlessHost &HeadlessHost::lose_input() {
    script_.push_back(Step{0, {}, true});
    return *this;
}

void HeadlessHost::wait(int64_t deadline_ns, bool for_key, std::vector<pollfd> &fds) {
    // Descriptors are looked at without waiting, so real links still work
    // while no real time passes.
    for (pollfd &p : fds) p.revents = 0;
    if (!fds.empty()) ::poll(fds.data(), fds.size(), 0);
    if (deadline_ns >= 0) {
        // The clock never runs backwards: at 80, a deadline of 50 leaves it at 80.
        if (deadline_ns > clock_ns_) clock_ns_ = deadline_ns;
        return;
    }
    if (!for_key || lost_) return;
    // Run checks until a key is delivered or the input is declared lost.
    while (!script_.empty()) {
        // Taken off the queue before it runs, so an action may itself append steps.
        Step step = std::move(script_.front());
        script_.pop_front();
        if (step.action) {
            step.action();
            continue;
        }
        if (step.lose) {
            lost_ = true;
            return;
        }
        keyboard_push(step.key);
        return;
    }
    throw ScriptExhausted("the key script ran out while the program waits for a key");
}

}  // namespace pc
