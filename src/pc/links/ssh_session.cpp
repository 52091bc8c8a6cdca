#include "pc/links/ssh_session.h"

#include <libssh2.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "pc/links/known_hosts.h"

namespace pc {

LIBSSH2_USERAUTH_KBDINT_RESPONSE_FUNC(answer_with_password);

namespace {

constexpr int kAnswerTries = 3;
constexpr const char *kKeyFiles[] = {"id_ed25519", "id_ecdsa", "id_rsa"};

void init_library() {
    static bool done = false;
    if (!done) done = libssh2_init(0) == 0;
}

const char *method_name(int type) {
    switch (type) {
    case LIBSSH2_HOSTKEY_TYPE_ED25519: return "ssh-ed25519";
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_256: return "ecdsa-sha2-nistp256";
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_384: return "ecdsa-sha2-nistp384";
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_521: return "ecdsa-sha2-nistp521";
    case LIBSSH2_HOSTKEY_TYPE_RSA: return "ssh-rsa";
    default: return nullptr;
    }
}

bool regular_file(const std::string &path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string base64_decode(const std::string &text) {
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        int d = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26 : c >= '0' && c <= '9' ? c - '0' + 52
              : c == '+' ? 62 : c == '/' ? 63 : -1;
        if (d < 0) continue;
        value = (value << 6) | static_cast<unsigned>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xFF);
        }
    }
    return out;
}

// A private key file that needs a passphrase: PEM with an encryption
// header, PKCS#8 encrypted, or OpenSSH's own format with a cipher other
// than "none".
bool key_file_encrypted(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.find("ENCRYPTED") != std::string::npos) return true;
    const std::string begin = "-----BEGIN OPENSSH PRIVATE KEY-----";
    std::size_t start = text.find(begin);
    if (start == std::string::npos) return false;
    std::size_t end = text.find("-----END", start + begin.size());
    std::string blob = base64_decode(text.substr(start + begin.size(), end - start - begin.size()));
    static const char kMagic[] = "openssh-key-v1";
    if (blob.size() < sizeof kMagic + 4 || blob.compare(0, sizeof kMagic, kMagic, sizeof kMagic) != 0) return false;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(blob.data()) + sizeof kMagic;
    uint32_t length = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    if (length > blob.size() - sizeof kMagic - 4) return false;
    return blob.compare(sizeof kMagic + 4, length, "none") != 0;
}

std::string login_name() {
    const passwd *pw = ::getpwuid(::geteuid());
    return pw && pw->pw_name ? pw->pw_name : "";
}

std::string home_folder() {
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    const passwd *pw = ::getpwuid(::geteuid());
    return pw && pw->pw_dir ? pw->pw_dir : "/";
}

}  // namespace

SshSession::SshSession(TcpConnection::Receiver &receiver) : receiver_(receiver) {
    wake_fd_ = ::eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK);
}

SshSession::~SshSession() {
    close();
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

void SshSession::open(const SshAddress &address) {
    close();
    address_ = address;
    if (address_.user.empty()) address_.user = login_name();
    if (!plain_user_name(address_.user)) {
        cause_ = "ssh: the login name cannot be used as an SSH user name";
        state_ = State::failed;
        return;
    }
    home_ = home_folder();
    state_ = State::connecting;
    phase_ = Phase::tcp;
    tcp_.open(address_.host, address_.port);
    pollfds_ready(nullptr, 0);
}

void SshSession::close() {
    release();
    tcp_.close();
    state_ = State::idle;
    phase_ = Phase::idle;
    refused_ = false;
    cause_.clear();
}

// Lets go of the session and the socket, and of every secret.
void SshSession::release() {
    wipe_answer();
    wipe_secret();
    answering_ = false;
    if (agent_) {
        libssh2_agent_disconnect(agent_);
        libssh2_agent_free(agent_);
        agent_ = nullptr;
    }
    identity_ = nullptr;
    // The goodbye is said if the socket takes it at once; then the socket is
    // shut, so freeing (which would send the channel's close) cannot wait.
    if (session_) libssh2_session_disconnect(session_, "Call ended");
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    for (int i = 0; channel_ && i < 8 && libssh2_channel_free(channel_) == LIBSSH2_ERROR_EAGAIN; ++i) {}
    channel_ = nullptr;
    for (int i = 0; session_ && i < 8 && libssh2_session_free(session_) == LIBSSH2_ERROR_EAGAIN; ++i) {}
    session_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    out_.clear();
    wake_ = false;
    hung_up_ = false;
}

void SshSession::show(const std::string &text) {
    receiver_.received(reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

void SshSession::end(const std::string &why) {
    release();
    phase_ = Phase::ended;
    // The modem's parting hold keeps the carrier while the terminal shows why.
    if (!why.empty()) {
        show("\r\n" + why + "\r\n");
        cause_ = why;
    }
    state_ = State::closed;
}

// An error from libssh2 while `doing` something: the call ends with its message.
bool SshSession::failed_call(int rc, const char *doing) {
    char *message = nullptr;
    libssh2_session_last_error(session_, &message, nullptr, 0);
    std::string why = std::string("ssh: ") + doing + " failed";
    if (message && *message) why += std::string(": ") + message;
    else why += " (" + std::to_string(rc) + ")";
    end(why);
    return false;
}

void SshSession::prompt(const std::string &text, bool secret) {
    wipe_answer();
    answering_ = true;
    answer_done_ = answer_cancelled_ = false;
    echo_ = !secret;
    show(text);
}

void SshSession::wipe_answer() {
    explicit_bzero(answer_.data(), answer_.size());
    answer_length_ = 0;
}

void SshSession::wipe_secret() {
    explicit_bzero(secret_.data(), secret_.size());
    secret_length_ = 0;
}

bool SshSession::take_answer() {
    if (!answer_done_) return false;
    answering_ = false;
    show("\r\n");
    return true;
}

void SshSession::send(const uint8_t *bytes, std::size_t count) {
    // Once logged in, typing waits for the shell; before, only an answer
    // to a question is taken, so nothing meant for the far end's program
    // can land in a prompt, nor a secret in the shell.
    if (phase_ == Phase::running || phase_ == Phase::channel || phase_ == Phase::pty || phase_ == Phase::shell) {
        out_.append(reinterpret_cast<const char *>(bytes), count);
        if (phase_ == Phase::running && out_.size() >= kSendBatch) write_out();
        return;
    }
    if (!answering_ || answer_done_) return;
    std::string echo;
    for (std::size_t i = 0; i < count && !answer_done_; ++i) {
        uint8_t b = bytes[i];
        if (b == '\r' || b == '\n') {
            answer_done_ = true;
        } else if (b == 0x03) {  // Ctrl-C gives up the call
            answer_done_ = answer_cancelled_ = true;
        } else if (b == 0x08 || b == 0x7F) {
            if (answer_length_ > 0) {
                answer_[--answer_length_] = 0;
                if (echo_) echo += "\b \b";
            }
        } else if (b == 0x15) {  // Ctrl-U: the line again
            if (echo_)
                for (std::size_t n = 0; n < answer_length_; ++n) echo += "\b \b";
            wipe_answer();
        } else if (b >= 0x20 && answer_length_ < answer_.size() - 1) {
            answer_[answer_length_++] = static_cast<char>(b);
            if (echo_) echo += static_cast<char>(b);
        }
    }
    if (!echo.empty()) show(echo);
    if (answer_done_) wake_ = true;
}

void SshSession::add_pollfds(std::vector<pollfd> &fds) {
    if (phase_ == Phase::tcp) {
        tcp_.add_pollfds(fds);
        return;
    }
    if (fd_ < 0) return;
    bool room = receiver_.held() < kHeldLimit;
    if (phase_ == Phase::running) write_out();  // what was typed since the last wait, in one packet
    // A write may have read packets that now wait inside libssh2.
    if (phase_ == Phase::running && room &&
        (libssh2_poll_channel_read(channel_, 0) || libssh2_poll_channel_read(channel_, 1) || libssh2_channel_eof(channel_)))
        wake_ = true;
    if (wake_ && wake_fd_ >= 0) fds.push_back(pollfd{wake_fd_, POLLIN, 0});
    if (answering_) return;  // nothing is asked of the far end while the user answers
    // A socket that has hung up reports it whatever is asked: it is waited
    // on again once what it brought can be taken, and the read sees its end.
    if (hung_up_ && phase_ == Phase::running && !room) return;
    int directions = session_ ? libssh2_session_block_directions(session_) : 0;
    short events = 0;
    if (directions & LIBSSH2_SESSION_BLOCK_OUTBOUND) events |= POLLOUT;
    if (phase_ != Phase::running || room || (directions & LIBSSH2_SESSION_BLOCK_INBOUND)) events |= POLLIN;
    fds.push_back(pollfd{fd_, events, 0});
}

void SshSession::pollfds_ready(const pollfd *fds, std::size_t count) {
    if (phase_ == Phase::tcp) {
        tcp_.pollfds_ready(fds, count);
        if (tcp_.state() == State::failed) {
            refused_ = tcp_.refused();
            tcp_.close();
            state_ = State::failed;
            phase_ = Phase::idle;
        } else if (tcp_.state() == State::connected) {
            fd_ = tcp_.release();
            state_ = State::connected;
            phase_ = Phase::handshake;
            // The session starts at the next wait, once the modem has
            // reported the connection, so that all it says is shown.
            wake_ = true;
        }
        return;
    }
    bool ready = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (!fds[i].revents) continue;
        if (fds[i].fd == wake_fd_ && wake_) ready = true;
        if (fds[i].fd == fd_ && fd_ >= 0) {
            ready = true;
            hung_up_ = hung_up_ || (fds[i].revents & (POLLHUP | POLLERR));
        }
    }
    if (!ready) return;
    wake_ = false;
    pump();
}

void SshSession::pump() {
    while (session_ || phase_ == Phase::handshake) {
        if (!step()) break;
    }
}

// One phase of the call; true when the next may go on at once.
bool SshSession::step() {
    switch (phase_) {
    case Phase::handshake: return handshake();
    case Phase::host_key: return host_key();
    case Phase::ask_host_key: return answer_host_key();
    case Phase::methods: return methods();
    case Phase::agent: return agent();
    case Phase::key_files: return key_files();
    case Phase::ask_passphrase:
        if (!take_answer()) return false;
        if (answer_cancelled_) {
            end("");
            return false;
        }
        if (answer_length_ == 0) {  // no passphrase: the next key
            ++key_index_;
            phase_ = Phase::key_files;
            return true;
        }
        std::memcpy(secret_.data(), answer_.data(), answer_length_ + 1);
        secret_length_ = answer_length_;
        wipe_answer();
        phase_ = Phase::key_file_auth;
        return true;
    case Phase::key_file_auth: return key_file_auth();
    case Phase::ask_password: return ask_password();
    case Phase::password_auth: return password_auth();
    case Phase::channel:
    case Phase::pty:
    case Phase::shell: return channel();
    case Phase::running: return run();
    default: return false;
    }
}

bool SshSession::handshake() {
    if (!session_) {
        init_library();
        session_ = libssh2_session_init_ex(nullptr, nullptr, nullptr, this);
        if (!session_) {
            end("ssh: out of memory");
            return false;
        }
        libssh2_session_set_blocking(session_, 0);
        // A host whose keys we know is asked for a known type first, so that
        // a stored key is checked rather than another type asked about.
        KnownHosts known(session_, home_ + "/.ssh/known_hosts");
        std::vector<int> types = known.stored_types(address_.host, address_.port);
        if (!types.empty()) {
            std::string pref;
            for (int t : types) pref += std::string(pref.empty() ? "" : ",") + method_name(t);
            for (int t : {LIBSSH2_HOSTKEY_TYPE_ED25519, LIBSSH2_HOSTKEY_TYPE_ECDSA_256, LIBSSH2_HOSTKEY_TYPE_ECDSA_384,
                          LIBSSH2_HOSTKEY_TYPE_ECDSA_521, LIBSSH2_HOSTKEY_TYPE_RSA})
                if (std::find(types.begin(), types.end(), t) == types.end()) pref += std::string(",") + method_name(t);
            libssh2_session_method_pref(session_, LIBSSH2_METHOD_HOSTKEY, pref.c_str());
        }
    }
    int rc = libssh2_session_handshake(session_, fd_);
    if (rc == LIBSSH2_ERROR_EAGAIN) return false;
    if (rc != 0) return failed_call(rc, "the handshake");
    phase_ = Phase::host_key;
    return true;
}

bool SshSession::host_key() {
    std::size_t length = 0;
    int type = 0;
    const char *key = libssh2_session_hostkey(session_, &length, &type);
    if (!key) return failed_call(0, "reading the host key");
    host_key_blob_.assign(key, length);
    host_key_type_ = type;
    std::string name = known_host_name(address_.host, address_.port);
    std::string fingerprint = std::string(host_key_type_name(type)) + " key fingerprint is " + host_key_fingerprint(session_) + ".";
    HostKeyVerdict verdict = KnownHosts(session_, home_ + "/.ssh/known_hosts").check(address_.host, address_.port, HostKey{host_key_blob_, type});
    switch (verdict) {
    case HostKeyVerdict::known: phase_ = Phase::methods; return true;
    case HostKeyVerdict::changed:
        end("WARNING: THE HOST KEY OF " + name + " HAS CHANGED.\r\n" + "The host now offers another key than the one in " +
            home_ + "/.ssh/known_hosts:\r\n" + fingerprint + "\r\n" +
            "Someone may be listening in on this call, or the host was given a new key.\r\n" +
            "Nothing was sent. If the change is expected, remove the host's old line from that file.\r\nCall ended.");
        return false;
    case HostKeyVerdict::unknown:
        prompt("\r\nThe host " + name + " is not known yet.\r\n" + fingerprint + "\r\n" +
                   "Type yes to trust this key and go on, anything else to hang up: ",
               false);
        phase_ = Phase::ask_host_key;
        return false;
    }
    return false;
}

bool SshSession::answer_host_key() {
    if (!take_answer()) return false;
    bool yes = !answer_cancelled_ && answer_length_ == 3 && std::strncmp(answer_.data(), "yes", 3) == 0;
    wipe_answer();
    if (!yes) {
        end("Host key not accepted. Call ended.");
        return false;
    }
    std::string error;
    if (KnownHosts(session_, home_ + "/.ssh/known_hosts").add(address_.host, address_.port, HostKey{host_key_blob_, host_key_type_}, error))
        show("Key stored in " + home_ + "/.ssh/known_hosts.\r\n");
    else
        show("The key could not be stored (" + error + "); it will be asked for again.\r\n");
    phase_ = Phase::methods;
    return true;
}

bool SshSession::methods() {
    const char *list = libssh2_userauth_list(session_, address_.user.data(), static_cast<unsigned>(address_.user.size()));
    if (!list) {
        if (libssh2_userauth_authenticated(session_)) {
            authenticated();
            return true;
        }
        int rc = libssh2_session_last_errno(session_);
        if (rc == LIBSSH2_ERROR_EAGAIN) return false;
        return failed_call(rc, "asking for the login methods");
    }
    methods_ = list;
    key_files_.clear();
    for (const char *name : kKeyFiles) {
        std::string path = home_ + "/.ssh/" + name;
        if (regular_file(path)) key_files_.push_back(path);
    }
    key_index_ = 0;
    passphrase_tries_ = password_tries_ = 0;
    next_identity_ = true;
    phase_ = Phase::agent;
    return true;
}

bool SshSession::offered(const char *method) const {
    std::size_t n = std::strlen(method);
    for (std::size_t at = 0; at < methods_.size();) {
        std::size_t comma = methods_.find(',', at);
        std::size_t length = (comma == std::string::npos ? methods_.size() : comma) - at;
        if (length == n && methods_.compare(at, n, method) == 0) return true;
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return false;
}

void SshSession::authenticated() {
    if (agent_) {
        libssh2_agent_disconnect(agent_);
        libssh2_agent_free(agent_);
        agent_ = nullptr;
    }
    wipe_secret();
    phase_ = Phase::channel;
}

bool SshSession::agent() {
    if (!agent_) {
        const char *socket = std::getenv("SSH_AUTH_SOCK");
        if (!offered("publickey") || !socket || !*socket) {
            phase_ = Phase::key_files;
            return true;
        }
        agent_ = libssh2_agent_init(session_);
        if (!agent_ || libssh2_agent_connect(agent_) != 0 || libssh2_agent_list_identities(agent_) != 0) {
            if (agent_) libssh2_agent_free(agent_);
            agent_ = nullptr;
            phase_ = Phase::key_files;
            return true;
        }
        identity_ = nullptr;
        next_identity_ = true;
    }
    if (next_identity_) {
        libssh2_agent_publickey *next = nullptr;
        if (libssh2_agent_get_identity(agent_, &next, identity_) != 0) {
            libssh2_agent_disconnect(agent_);
            libssh2_agent_free(agent_);
            agent_ = nullptr;
            identity_ = nullptr;
            phase_ = Phase::key_files;
            return true;
        }
        identity_ = next;
        next_identity_ = false;
    }
    int rc = libssh2_agent_userauth(agent_, address_.user.c_str(), identity_);
    if (rc == LIBSSH2_ERROR_EAGAIN) return false;
    if (rc == 0) {
        authenticated();
        return true;
    }
    next_identity_ = true;
    return true;
}

bool SshSession::key_files() {
    if (!offered("publickey") || key_index_ >= key_files_.size()) {
        phase_ = Phase::ask_password;
        return true;
    }
    const std::string &path = key_files_[key_index_];
    key_encrypted_ = key_file_encrypted(path);
    if (key_encrypted_) {
        std::string shown = path.substr(path.rfind('/') + 1);
        prompt("\r\nPassphrase for ~/.ssh/" + shown + " (Enter alone skips the key): ", true);
        phase_ = Phase::ask_passphrase;
        return false;
    }
    wipe_secret();
    phase_ = Phase::key_file_auth;
    return true;
}

bool SshSession::key_file_auth() {
    // The public key is taken from the private key file, not from a .pub
    // beside it, so a wrong passphrase shows before anything is sent.
    const std::string &path = key_files_[key_index_];
    int rc = libssh2_userauth_publickey_fromfile_ex(session_, address_.user.c_str(),
                                                    static_cast<unsigned>(address_.user.size()), nullptr,
                                                    path.c_str(), secret_.data());
    if (rc == LIBSSH2_ERROR_EAGAIN) return false;
    wipe_secret();
    if (rc == 0) {
        authenticated();
        return true;
    }
    if (rc == LIBSSH2_ERROR_SOCKET_SEND || rc == LIBSSH2_ERROR_SOCKET_RECV || rc == LIBSSH2_ERROR_SOCKET_DISCONNECT)
        return failed_call(rc, "the login");
    if (key_encrypted_ && rc == LIBSSH2_ERROR_FILE && ++passphrase_tries_ < kAnswerTries) {
        show("Wrong passphrase.\r\n");
        phase_ = Phase::key_files;
        return true;
    }
    passphrase_tries_ = 0;
    ++key_index_;
    phase_ = Phase::key_files;
    return true;
}

bool SshSession::ask_password() {
    if (answering_) {
        if (!take_answer()) return false;
        if (answer_cancelled_) {
            end("");
            return false;
        }
        std::memcpy(secret_.data(), answer_.data(), answer_length_ + 1);
        secret_length_ = answer_length_;
        wipe_answer();
        phase_ = Phase::password_auth;
        return true;
    }
    if (!offered("password") && !offered("keyboard-interactive")) {
        end("Permission denied (" + methods_ + "). Call ended.");
        return false;
    }
    prompt("\r\nPassword for " + address_.user + "@" + address_.host + ": ", true);
    return false;
}

// Each question of a keyboard-interactive round is answered with the
// password the user typed; libssh2 frees the answers.
LIBSSH2_USERAUTH_KBDINT_RESPONSE_FUNC(answer_with_password) {
    (void)name, (void)name_len, (void)instruction, (void)instruction_len, (void)prompts;
    static_cast<SshSession *>(*abstract)->fill_answers(num_prompts, responses);
}

void SshSession::fill_answers(int count, void *responses) {
    auto *answers = static_cast<LIBSSH2_USERAUTH_KBDINT_RESPONSE *>(responses);
    for (int i = 0; i < count; ++i) {
        answers[i].text = static_cast<char *>(std::malloc(secret_length_ + 1));
        answers[i].length = 0;
        if (!answers[i].text) continue;
        std::memcpy(answers[i].text, secret_.data(), secret_length_ + 1);
        answers[i].length = static_cast<unsigned>(secret_length_);
    }
}

bool SshSession::password_auth() {
    int rc;
    if (offered("password")) {
        rc = libssh2_userauth_password_ex(session_, address_.user.c_str(), static_cast<unsigned>(address_.user.size()),
                                          secret_.data(), static_cast<unsigned>(secret_length_), nullptr);
    } else {
        rc = libssh2_userauth_keyboard_interactive_ex(
            session_, address_.user.c_str(), static_cast<unsigned>(address_.user.size()), &answer_with_password);
    }
    if (rc == LIBSSH2_ERROR_EAGAIN) return false;
    wipe_secret();
    if (rc == 0) {
        authenticated();
        return true;
    }
    if (rc != LIBSSH2_ERROR_AUTHENTICATION_FAILED && rc != LIBSSH2_ERROR_PASSWORD_EXPIRED) return failed_call(rc, "the login");
    if (++password_tries_ < kAnswerTries) {
        show("Permission denied, try again.\r\n");
        phase_ = Phase::ask_password;
        return true;
    }
    end("Permission denied (" + methods_ + "). Call ended.");
    return false;
}

bool SshSession::channel() {
    if (phase_ == Phase::channel) {
        channel_ = libssh2_channel_open_ex(session_, "session", 7, kWindow, kWindow, nullptr, 0);
        if (!channel_) {
            int rc = libssh2_session_last_errno(session_);
            if (rc == LIBSSH2_ERROR_EAGAIN) return false;
            return failed_call(rc, "opening the session channel");
        }
        phase_ = Phase::pty;
    }
    if (phase_ == Phase::pty) {
        int rc = libssh2_channel_request_pty_ex(channel_, "ansi", 4, nullptr, 0, 80, 25, 0, 0);
        if (rc == LIBSSH2_ERROR_EAGAIN) return false;
        if (rc != 0) return failed_call(rc, "asking for a terminal");
        phase_ = Phase::shell;
    }
    int rc = libssh2_channel_shell(channel_);
    if (rc == LIBSSH2_ERROR_EAGAIN) return false;
    if (rc != 0) return failed_call(rc, "starting the shell");
    phase_ = Phase::running;
    return true;
}

// Writes what the channel takes now; an error is left for run() to report.
bool SshSession::write_out() {
    while (!out_.empty()) {
        ssize_t n = libssh2_channel_write(channel_, out_.data(), out_.size());
        if (n == LIBSSH2_ERROR_EAGAIN) return true;
        if (n < 0) {
            wake_ = true;
            return false;
        }
        out_.erase(0, static_cast<std::size_t>(n));
    }
    return true;
}

bool SshSession::run() {
    if (!write_out()) return failed_call(libssh2_session_last_errno(session_), "sending");
    char buffer[kHeldLimit];
    for (int stream : {0, SSH_EXTENDED_DATA_STDERR}) {
        for (;;) {
            std::size_t held = receiver_.held();
            if (held >= kHeldLimit) return false;  // the rest waits in the window
            ssize_t n = libssh2_channel_read_ex(channel_, stream, buffer, kHeldLimit - held);
            if (n > 0) {
                receiver_.received(reinterpret_cast<const uint8_t *>(buffer), static_cast<std::size_t>(n));
                continue;
            }
            if (n == LIBSSH2_ERROR_EAGAIN) break;
            if (n < 0) {
                if (n == LIBSSH2_ERROR_SOCKET_DISCONNECT || n == LIBSSH2_ERROR_SOCKET_RECV) {
                    end("");
                    return false;
                }
                return failed_call(static_cast<int>(n), "receiving");
            }
            break;  // 0: nothing more on this stream
        }
    }
    if (libssh2_channel_eof(channel_)) end("");
    return false;
}

}  // namespace pc
