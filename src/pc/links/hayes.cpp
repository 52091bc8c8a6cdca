/*
 * Turns the bytes a computer sends into modem behaviour: outside a call they gather into a line
 * that is run as AT commands, and during a call they pass to the Network. A dial command hands a
 * host to the Network and leaves dialling_ set until call_result brings the outcome. At most one
 * of online_, in_call_command_mode_ and dialling_ is set at a time, and they decide what the next
 * byte means. The +++ escape completes only in tick, so the owner has to call it at the time
 * next_tick_ns gives.
 */
#include "pc/links/hayes.h"

#include <cctype>
#include <utility>

#include "pc/links/resolver.h"

namespace pc {
namespace {

constexpr std::size_t kMaxLine = 255;

bool IsPhoneChar(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) || std::string_view(" -.()+,;!@WwTtPp*#").find(c) != std::string_view::npos;
}

// Four numbers of at most three digits joined by dots.
bool IsIpv4(const std::string &s) {
    int parts = 0, digits = 0;
    for (char c : s) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            if (++digits > 3) return false;
        } else if (c == '.') {
            if (digits == 0) return false;
            ++parts;
            digits = 0;
        } else {
            return false;
        }
    }
    return parts == 3 && digits > 0;
}

bool ParsePort(const std::string &s, int &port) {
    // Five digits at most keep stoi within an int: 99999 converts and then fails the range test,
    // where a longer string could throw.
    if (s.empty() || s.size() > 5) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    port = std::stoi(s);
    return port >= 1 && port <= 65535;
}

std::string Trim(const std::string &s) {
    std::size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

// Also runs from the constructor, where the call flags are still false and the Network is not
// touched. A call is ended without a result code.
void HayesModem::reset() {
    if (online_ || in_call_command_mode_ || dialling_) hang_up_call();
    s_.fill(0);
    s_[2] = '+';
    s_[3] = '\r';
    s_[4] = '\n';
    s_[5] = '\b';
    s_[7] = 50;
    s_[12] = 50;
    echo_ = verbose_ = true;
    quiet_ = false;
    carrier_detect_always_ = false;
    dtr_mode_ = 2;
}

std::string HayesModem::take_output() { return std::exchange(output_, {}); }

// The numeric form is the enum's value and then S3, so busy gives 7 and a CR. The word form uses
// the same value as index; the empty word holds the place of 5, which Result does not have.
void HayesModem::result(Result r) {
    if (quiet_) return;
    if (!verbose_) {
        output_ += static_cast<char>('0' + static_cast<int>(r));
        output_ += static_cast<char>(s_[3]);
        return;
    }
    static const char *const kWords[] = {"OK", "CONNECT", "RING", "NO CARRIER", "ERROR", "", "NO DIALTONE", "BUSY", "NO ANSWER"};
    std::string text = kWords[static_cast<int>(r)];
    if (r == Result::connect) text += " " + std::to_string(speed_);
    output_ += "\r\n" + text + "\r\n";
}

void HayesModem::cause_line(const std::string &text) {
    if (!quiet_ && verbose_ && !text.empty()) output_ += "\r\n" + text;
}

void HayesModem::hang_up_call() {
    network_.hang_up();
    online_ = in_call_command_mode_ = dialling_ = false;
    pluses_ = 0;
}

void HayesModem::from_dte(uint8_t byte, int64_t now_ns) {
    // The flag lasts for one byte, whatever it is. Without it, the LF sent after a dial command's
    // CR would count as a key and end the dial.
    if (skip_lf_) {
        skip_lf_ = false;
        if (byte == s_[4]) return;  // the LF after a command's CR, also while dialling
    }
    if (dialling_) {
        // Any key while dialling is the user giving up.
        hang_up_call();
        result(Result::no_carrier);
        return;
    }
    if (online_) {
        // The first plus needs a guard time of silence before it, and the next two must each
        // follow within one. With S12 at 50 the guard is 50 times 20 ms, or 1 s: data at 5.0 s,
        // then pluses at 6.0, 6.3 and 6.6 s bring pluses_ to 3. A fourth plus, a late one or
        // another byte starts the silence anew.
        if (byte == s_[2] && pluses_ == 0 && now_ns - last_data_ns_ >= guard_ns()) {
            pluses_ = 1;
            plus_ns_ = now_ns;
        } else if (byte == s_[2] && pluses_ > 0 && pluses_ < 3 && now_ns - plus_ns_ < guard_ns()) {
            ++pluses_;
            plus_ns_ = now_ns;
        } else {
            pluses_ = 0;
            last_data_ns_ = now_ns;
        }
        network_.send(std::string(1, static_cast<char>(byte)));  // the pluses go out too
        return;
    }
    char c = static_cast<char>(byte);
    if (echo_) output_ += c;
    if (byte == s_[3]) {
        std::string line = std::exchange(line_, {});
        skip_lf_ = true;
        command_line(line);
        return;
    }
    if (byte == s_[5]) {
        if (!line_.empty()) line_.pop_back();
        return;
    }
    if (line_.size() < kMaxLine) line_ += c;
    // A/ repeats the last command without waiting for a CR. command_line works on a trimmed copy,
    // so it can assign last_line_ while its argument refers to that same string.
    if (line_.size() == 2 && std::toupper(static_cast<unsigned char>(line_[0])) == 'A' && line_[1] == '/') {
        line_.clear();
        if (echo_) output_ += "\r\n";
        command_line(last_line_);
    }
}

void HayesModem::command_line(const std::string &raw) {
    std::string line = Trim(raw);
    if (line.size() < 2 || std::toupper(static_cast<unsigned char>(line[0])) != 'A' ||
        std::toupper(static_cast<unsigned char>(line[1])) != 'T')
        return;  // not a command: a modem ignores it
    last_line_ = line;
    std::size_t i = 2;
    if (run_commands(line, i)) result(Result::ok);
}

// Runs the commands of one line; false when one of them gave its own result.
bool HayesModem::run_commands(const std::string &line, std::size_t &i) {
    auto number = [&](int otherwise) {
        if (i >= line.size() || !std::isdigit(static_cast<unsigned char>(line[i]))) return otherwise;
        // Reading stops once n reaches 1000, so it cannot overflow: 12345 returns 1234 and leaves
        // the 5 in the line.
        int n = 0;
        while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) && n < 1000) n = n * 10 + (line[i++] - '0');
        return n;
    };
    auto error = [&] {
        result(Result::error);
        return false;
    };
    while (i < line.size()) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i++])));
        switch (c) {
        case ' ': break;
        case 'E':
        case 'V':
        case 'Q': {
            int n = number(0);
            if (n > 1) return error();
            (c == 'E' ? echo_ : c == 'V' ? verbose_ : quiet_) = n == 1;
            break;
        }
        case 'H': {
            int n = number(0);
            if (n > 1) return error();
            if (n == 0 && (online_ || in_call_command_mode_)) hang_up_call();
            break;
        }
        case 'Z':
            number(0);
            reset();
            break;
        case 'I':
            number(0);
            output_ += "\r\nTALVERO built-in modem\r\n";
            break;
        case 'O':
            number(0);
            if (!in_call_command_mode_) {
                result(Result::no_carrier);
                return false;
            }
            in_call_command_mode_ = false;
            online_ = true;
            last_data_ns_ = 0;
            result(Result::connect);
            return false;
        case 'S': {
            // A missing register number becomes -1, which matches no known register and so gives
            // ERROR. ATS7? after a reset prints 050.
            int n = number(-1);
            static constexpr int kKnown[] = {0, 1, 2, 3, 4, 5, 7, 12};
            bool known = false;
            for (int k : kKnown) known = known || k == n;
            if (!known || i >= line.size()) return error();
            if (line[i] == '?') {
                ++i;
                char text[8];
                std::snprintf(text, sizeof text, "%03d", s_[static_cast<size_t>(n)]);
                output_ += std::string("\r\n") + text + "\r\n";
            } else if (line[i] == '=') {
                ++i;
                int v = number(0);
                if (v > 255) return error();
                s_[static_cast<size_t>(n)] = v;
            } else {
                return error();
            }
            break;
        }
        case '&': {
            if (i >= line.size()) return error();
            char what = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i++])));
            int n = number(0);
            if (what == 'C' && n <= 1) carrier_detect_always_ = n == 0;
            else if (what == 'D' && n <= 3) dtr_mode_ = n;
            else if (what == 'F' && n == 0) reset();
            else return error();
            break;
        }
        case 'D':
            // The rest of the line is the dial string, so no command can follow D. No OK is sent:
            // the result comes from dial itself or later from call_result.
            dial(line.substr(i));
            i = line.size();
            return false;
        default: return error();
        }
    }
    return true;
}

void HayesModem::dial(const std::string &rest) {
    std::string what = Trim(rest);
    if (!what.empty() && (std::toupper(static_cast<unsigned char>(what[0])) == 'T' ||
                          std::toupper(static_cast<unsigned char>(what[0])) == 'P'))
        what = Trim(what.substr(1));
    if (online_ || in_call_command_mode_) {
        result(Result::error);
        return;
    }
    if (is_ssh_field(what)) {
        // Nothing of a field that is not plainly a user, a host and a port
        // is dialled.
        SshAddress address;
        std::string cause;
        if (!parse_ssh_address(what, address, cause)) {
            cause_line("ssh: " + cause);
            return result(Result::no_carrier);
        }
        dialling_ = true;
        network_.dial_ssh(address, s_[7]);
        return;
    }
    std::string host;
    int port = 23;
    // Brackets hold an IPv6 address: [::1]:2323 gives host ::1 and port 2323, and [::1] alone
    // keeps port 23.
    if (!what.empty() && what[0] == '[') {
        std::size_t close = what.find(']');
        if (close == std::string::npos) return result(Result::error);
        host = what.substr(1, close - 1);
        std::string after = what.substr(close + 1);
        if (!after.empty() && (after[0] != ':' || !ParsePort(after.substr(1), port))) return result(Result::error);
    } else {
        bool phone = true, letter_or_colon = false;
        for (char c : what) {
            phone = phone && IsPhoneChar(c);
            letter_or_colon = letter_or_colon || std::isalpha(static_cast<unsigned char>(c)) || c == ':';
        }
        std::string address = what;
        std::size_t colon = what.rfind(':');
        // Only a single colon separates a port: ::1 has two, so it stays whole and keeps port 23.
        if (colon != std::string::npos && what.find(':') == colon) {
            address = what.substr(0, colon);
            if (!ParsePort(what.substr(colon + 1), port)) return result(Result::error);
        }
        // A dotted address is made of telephone characters too, so it has to be recognised before
        // the phone test refuses it. 555-1234 and an empty field end in NO DIALTONE.
        bool ipv4 = IsIpv4(address);
        if (!ipv4 && (phone || !letter_or_colon)) {
            // A telephone number, and no telephone line.
            cause_line("No telephone line: dial HOST:PORT");
            result(Result::no_dialtone);
            return;
        }
        host = address;
    }
    // A control character would cut the name short or change it on its way
    // to the resolver: such a field is not dialled.
    if (!plain_host(host)) return result(Result::error);
    // Set before the call, because call_result ignores an outcome while dialling_ is false, even
    // one reported from inside dial.
    dialling_ = true;
    network_.dial(host, port, s_[7]);
}

void HayesModem::call_result(Result r) {
    // An outcome that arrives after the user gave up is dropped here.
    if (!dialling_) return;
    dialling_ = false;
    if (r == Result::connect) {
        online_ = true;
        last_data_ns_ = 0;
        pluses_ = 0;
    }
    result(r);
}

void HayesModem::from_network(const std::string &bytes) {
    if (online_) output_ += bytes;
}

void HayesModem::remote_closed() {
    // After a hang-up from this side neither flag is set, so the closing connection adds no second
    // NO CARRIER.
    if (!online_ && !in_call_command_mode_) return;
    online_ = in_call_command_mode_ = false;
    pluses_ = 0;
    result(Result::no_carrier);
}

// Only the change from on to off acts. Mode 1 keeps the call and goes to command mode, mode 2 ends
// it, and mode 3 runs reset, which also puts dtr_mode_ back to 2.
void HayesModem::dtr(bool on, int64_t) {
    bool dropped = dtr_ && !on;
    dtr_ = on;
    if (!dropped) return;
    switch (dtr_mode_) {
    case 0: break;
    case 1:
        if (online_) {
            online_ = false;
            in_call_command_mode_ = true;
            result(Result::ok);
        }
        break;
    case 2:
        if (online_ || in_call_command_mode_ || dialling_) {
            hang_up_call();
            result(Result::no_carrier);
        }
        break;
    case 3:
        reset();
        break;
    }
}

void HayesModem::tick(int64_t now_ns) {
    // The third plus has to be followed by silence: sent at 6.6 s with a 1 s guard, it completes
    // the escape at 7.6 s. A byte before then clears pluses_ in from_dte.
    if (online_ && pluses_ == 3 && now_ns - plus_ns_ >= guard_ns()) {
        online_ = false;
        in_call_command_mode_ = true;
        pluses_ = 0;
        result(Result::ok);
    }
}

int64_t HayesModem::next_tick_ns() const { return online_ && pluses_ == 3 ? plus_ns_ + guard_ns() : -1; }

}  // namespace pc
