// One SSH call of the built-in modem, through libssh2 without blocking: the
// TCP connection, then the handshake, the host key checked against
// ~/.ssh/known_hosts, the login (the agent, the default key files, then
// password or keyboard-interactive), and a shell on a pty of type `ansi`,
// 80 x 25. Questions and prompts are text for the terminal, answered by what
// the user types; secrets are never echoed and are wiped once used.
//
// It offers what TcpConnection offers, so the modem treats both alike: the
// state, bytes to send, descriptors for the machine's one poll(), and
// received bytes handed to a TcpConnection::Receiver.
//
// Between the far end's program and the UART no more than a few kilobytes
// wait: the channel is opened with a small window, and it is read (so its
// window reopened) only while the owner holds fewer than kHeldLimit bytes.
#ifndef PC_SSH_SESSION_H
#define PC_SSH_SESSION_H

#include <libssh2.h>
#include <poll.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/links/ssh_address.h"
#include "pc/links/tcp_connection.h"


namespace pc {

class SshSession : private TcpConnection::Receiver {
public:
    using State = TcpConnection::State;

    // The channel's window and largest packet, and how much of the far end's
    // data the owner may hold before the channel is read no further.
    static constexpr std::size_t kWindow = 4096;
    static constexpr std::size_t kHeldLimit = 2048;

    explicit SshSession(TcpConnection::Receiver &receiver);
    ~SshSession();
    SshSession(const SshSession &) = delete;
    SshSession &operator=(const SshSession &) = delete;

    // Starts the call. The user is the address's, else the process's login
    // name; keys and known_hosts are in $HOME/.ssh.
    void open(const SshAddress &address);
    // Ends the call at once; back to idle.
    void close();

    // connecting until the TCP connection stands, then connected until the
    // session ends (closed) or failed when no connection was made.
    State state() const { return state_; }
    bool refused() const { return refused_; }
    // Why the call failed or ended, when the session said so itself.
    const std::string &cause() const { return cause_; }

    // The user's typing: an answer to a prompt, or data for the far end.
    void send(const uint8_t *bytes, std::size_t count);
    std::size_t unsent() const { return out_.size(); }

    void add_pollfds(std::vector<pollfd> &fds);
    void pollfds_ready(const pollfd *fds, std::size_t count);

    // For the keyboard-interactive callback: each of `count` answers
    // (LIBSSH2_USERAUTH_KBDINT_RESPONSE) is the password typed.
    void fill_answers(int count, void *responses);

private:
    enum class Phase {
        idle, tcp, handshake, host_key, ask_host_key, methods, agent, key_files, ask_passphrase, key_file_auth,
        ask_password, password_auth, channel, pty, shell, running, ended
    };

    // TcpConnection::Receiver: the connection is taken over once it stands.
    void received(const uint8_t *, std::size_t) override {}
    std::size_t held() const override { return 0; }

    void pump();
    bool step();
    bool handshake();
    bool host_key();
    bool answer_host_key();
    bool methods();
    bool agent();
    bool key_files();
    bool key_file_auth();
    bool ask_password();
    bool password_auth();
    bool channel();
    bool run();
    bool write_out();

    bool offered(const char *method) const;
    void authenticated();
    void show(const std::string &text);
    void prompt(const std::string &text, bool secret);
    bool take_answer();  // true when the line is complete
    void wipe_answer();
    void wipe_secret();
    bool failed_call(int rc, const char *doing);
    void end(const std::string &why);
    void release();

    TcpConnection::Receiver &receiver_;
    TcpConnection tcp_{*this};
    State state_ = State::idle;
    Phase phase_ = Phase::idle;
    bool refused_ = false;
    std::string cause_;

    SshAddress address_;
    std::string home_;
    int fd_ = -1;
    int wake_fd_ = -1;  // always readable: waited on when there is work without the socket
    bool wake_ = false;
    bool hung_up_ = false;
    LIBSSH2_SESSION *session_ = nullptr;
    LIBSSH2_CHANNEL *channel_ = nullptr;
    LIBSSH2_AGENT *agent_ = nullptr;
    libssh2_agent_publickey *identity_ = nullptr;
    bool next_identity_ = true;

    std::string host_key_blob_;
    int host_key_type_ = 0;
    std::string methods_;
    std::vector<std::string> key_files_;
    std::size_t key_index_ = 0;
    bool key_encrypted_ = false;
    int passphrase_tries_ = 0;
    int password_tries_ = 0;

    // The line being answered: a fixed buffer, so no copy of a secret is
    // left behind by a reallocation.
    std::array<char, 256> answer_{};
    std::size_t answer_length_ = 0;
    bool answering_ = false, answer_done_ = false, answer_cancelled_ = false, echo_ = false;
    std::array<char, 256> secret_{};  // the passphrase or password while it is in use
    std::size_t secret_length_ = 0;

    std::string out_;
};

}  // namespace pc

#endif
