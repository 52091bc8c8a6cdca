// One TCP connection for the links that reach the network: the host looked up
// without blocking, each address it gives tried in turn, bytes for the far end
// queued and written as the socket takes them, bytes from it read only while
// the owner holds fewer than kReceiveLimit (or up to an urgent mark, for an
// owner that drops what comes before it). Nothing blocks: the owner waits on
// add_pollfds()'s descriptors in the machine's one poll() and hands the
// results to pollfds_ready(); the state tells what became of the connection.
#ifndef PC_TCP_CONNECTION_H
#define PC_TCP_CONNECTION_H

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/links/link.h"  // kReceiveLimit
#include "pc/links/resolver.h"

namespace pc {

class TcpConnection {
public:
    enum class State { idle, connecting, connected, failed, closed };

    // The owner drops CTS while this much waits unsent. Received data is read
    // while the owner holds fewer than kReceiveLimit bytes.
    static constexpr std::size_t kSendLimit = std::size_t{64} * 1024;

    // Where received bytes go, and how many of them the owner still holds.
    class Receiver {
    public:
        virtual void received(const uint8_t *bytes, std::size_t count) = 0;
        virtual std::size_t held() const = 0;
        // True when the owner drops what comes before the far end's urgent
        // mark (a telnet Synch): the wait then wakes for urgent data, tells
        // urgent_arrived(), and reads up to the mark at once, however much
        // the owner holds. So it does when the owner holds all it may and
        // the far end has announced urgent data still too far ahead for the
        // wait to see (TCP points at most 64 KiB ahead, and a far end may
        // hold megabytes unsent): what comes before the mark is dropped.
        virtual bool flushes_to_urgent_mark() const { return false; }
        virtual void urgent_arrived() {}

    protected:
        ~Receiver() = default;
    };

    explicit TcpConnection(Receiver &receiver) : receiver_(receiver) {}
    ~TcpConnection() { close(); }
    TcpConnection(const TcpConnection &) = delete;
    TcpConnection &operator=(const TcpConnection &) = delete;

    // The receive buffer of the connections opened from now on, for a line of
    // `bps`: about a quarter of a second of it, so that what the far end has
    // sent waits there, not here; with a Ctrl-C it then stops within a second.
    void set_line_speed(uint32_t bps);
    // Starts connecting to `host` at `port`; connected, or failed, may be the
    // state at once.
    void open(const std::string &host, int port);
    // Writes what the socket takes at once, then closes; back to idle.
    void close();
    // Hands the socket of a connection that stands to the caller, who then
    // owns it; back to idle.
    int release();

    State state() const { return state_; }
    // After a failure: some address refused the connection (rather than none
    // being found or reached).
    bool refused() const { return refused_; }
    // After a failure: why, in a line naming the host ("Host not found: x").
    std::string failure_cause() const;
    // The host and port of the last open(), as a caller would write them.
    std::string address_text() const;
    // The socket while there is one, for options of the owner's own.
    int fd() const { return fd_; }

    // Queued from open() on and written once connected; dropped otherwise.
    // Small sends are gathered and written at the next add_pollfds(), so a
    // stream of characters costs a write per wait, not one per character.
    void send(const uint8_t *bytes, std::size_t count);
    std::size_t unsent() const { return out_.size(); }

    void add_pollfds(std::vector<pollfd> &fds);
    void pollfds_ready(const pollfd *fds, std::size_t count);

private:
    void connect_next();
    void write_out();
    void read_in(bool to_mark);
    void set_flushing(bool on);
    void close_socket(State next);

    Receiver &receiver_;
    Resolver resolver_;
    std::size_t next_address_ = 0;
    State state_ = State::idle;
    bool refused_ = false;
    int last_error_ = 0;  // of the last address tried
    int receive_window_ = 2048;  // as for 115 200 bps
    std::string host_;
    int port_ = 0;
    bool broken_ = false;  // a write failed: nothing more is written
    bool socket_full_ = false;  // the last write was refused in part
    bool held_back_ = false;    // the last read stopped at kReceiveLimit
    bool flushing_ = false;     // reading to an announced mark, the window wide
    static constexpr int kFlushWindow = 256 * 1024;
    int fd_ = -1;
    std::string out_;
};

}  // namespace pc

#endif
