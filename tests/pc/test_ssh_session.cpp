// The built-in modem's SSH calls against a real sshd of the test's own on
// 127.0.0.1: host keys, key login, the pty, bytes both ways, the window.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/links/modem_link.h"
#include "support/loopback.h"

namespace {

using Clock = std::chrono::steady_clock;

// Places real SSH calls through the modem link to a private sshd and checks what the caller would
// see on the screen. The fixture starts the server, points HOME at a temporary folder and then
// drives the link by hand: Dial and Type feed characters in, while Step polls the descriptors,
// moves machine time on and collects the output in `received`. RunUntil repeats Step until a given
// text appears. Tests prepare keys and known_hosts before dialling, then judge the output, the
// carrier state and sometimes the server's log.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// True only when the command exits with status 0. The text goes to the shell unquoted, so paths
// put into it must hold no spaces or shell characters; those from mkdtemp hold none.
bool Shell(const std::string &command) { return std::system(command.c_str()) == 0; }

// A private sshd: its own host key, config and authorized keys, in a
// temporary folder that also holds the client's HOME.
struct SshServer {
    std::string dir, home;
    int port = 0;
    // Stays -1 until the fork, which tells the destructor that there is no process to stop.
    pid_t pid = -1;

    // Stops at the first step that fails and returns false; the destructor then clears away
    // whatever had been made by that point.
    bool Start(const std::vector<std::string> &extra = {}) {
        char tmpl[] = "/tmp/talvero-ssh.XXXXXX";
        if (!::mkdtemp(tmpl)) return false;
        dir = tmpl;
        home = dir + "/home";
        if (!Shell("mkdir -p /run/sshd " + home + "/.ssh && chmod 700 " + home + "/.ssh")) return false;
        if (!Shell("ssh-keygen -q -t ed25519 -N '' -C host -f " + dir + "/host_ed25519")) return false;
        if (!Shell("ssh-keygen -q -t ed25519 -N '' -C user -f " + home + "/.ssh/id_ed25519")) return false;
        if (!Shell("cp " + home + "/.ssh/id_ed25519.pub " + dir + "/authorized_keys")) return false;
        uint16_t p = 0;
        // Binds a free port only to learn its number, then closes the socket so that sshd can bind
        // the same port.
        int probe = testing_support::ListenOnLoopback(p);
        ::close(probe);
        port = p;
        std::ofstream config(dir + "/sshd_config");
        config << "ListenAddress 127.0.0.1\nHostKey " << dir << "/host_ed25519\nPidFile " << dir
               << "/sshd.pid\nAuthorizedKeysFile " << dir << "/authorized_keys\nUsePAM no\nStrictModes no\n"
               << "PermitRootLogin yes\nPasswordAuthentication no\nKbdInteractiveAuthentication no\nPrintMotd no\n"
               << "PrintLastLog no\n";
        // For most keywords sshd keeps the first value it reads, so these lines can add settings
        // but generally not override those above.
        for (const std::string &line : extra) config << line << "\n";
        // Flushes the file to disk before the daemon is started to read it.
        config.close();
        // Named variables, because argv holds pointers into these strings that must stay valid
        // until the exec.
        std::string port_text = std::to_string(port), config_path = dir + "/sshd_config", log = dir + "/sshd.log";
        // With -D sshd stays in the foreground, so the forked pid is the daemon itself and can be
        // signalled and waited for.
        const char *argv[] = {"/usr/sbin/sshd", "-D", "-e", "-f", config_path.c_str(), "-p", port_text.c_str(),
                              "-E", log.c_str(), nullptr};
        pid = ::fork();
        if (pid < 0) return false;
        if (pid == 0) {
            // The daemon goes with the test, and keeps none of its output open.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            int null = ::open("/dev/null", O_RDWR);
            for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
            ::execv(argv[0], const_cast<char **>(argv));
            ::_exit(127);
        }
        // Waits up to 200 × 20 ms, about 4 seconds. A log that does not exist yet reads as empty,
        // so the loop simply tries again.
        for (int i = 0; i < 200; ++i) {
            if (ReadFile(log).find("Server listening") != std::string::npos) return true;
            ::usleep(20'000);
        }
        return false;
    }
    std::string HostPublicKey() const {
        std::string pub = ReadFile(dir + "/host_ed25519.pub");
        // The .pub file reads type, key, comment; cutting at the last space drops the comment and
        // leaves the form known_hosts uses.
        return pub.substr(0, pub.rfind(' '));
    }
    void Trust(const std::string &key) const {
        // Call only after Start, which sets the port. A port other than 22 needs the [host]:port
        // form. The temporary stream closes at the end of the statement, so the entry is on disk
        // before the next dial.
        std::ofstream(home + "/.ssh/known_hosts", std::ios::app) << "[127.0.0.1]:" << port << " " << key << "\n";
    }
    // Waits for the daemon to exit before removing the folder it writes its log to.
    ~SshServer() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        if (!dir.empty()) Shell("rm -rf " + dir);
    }
};

struct SshCallTest : ::testing::Test {
    // Declared before the link, so the link is destroyed first, while the server still runs.
    SshServer server;
    pc::ModemLink link;
    std::string received;
    std::string old_home;

    void SetUp() override {
        if (::geteuid() != 0 || ::access("/usr/sbin/sshd", X_OK) != 0)
            GTEST_SKIP() << "a private sshd that logs users in needs root and openssh-server";
        ASSERT_TRUE(server.Start());
        const char *h = std::getenv("HOME");
        // Copied at once, because the setenv below may invalidate the pointer from getenv. The new
        // HOME makes the client use the test's own key and known_hosts.
        old_home = h ? h : "";
        ::setenv("HOME", server.home.c_str(), 1);
        ::unsetenv("SSH_AUTH_SOCK");
    }
    void TearDown() override {
        // TearDown also runs after a skip, when old_home is still empty and HOME was never
        // changed.
        if (!old_home.empty()) ::setenv("HOME", old_home.c_str(), 1);
    }
    // Machine time moves on with each step, so the modem's own times (the
    // carrier's hold after the far end's last words) pass.
    int64_t now = 0;
    void Step(int ms) {
        std::vector<pollfd> fds;
        link.add_pollfds(fds);
        ::poll(fds.data(), fds.size(), ms);
        // Machine time moves by the full step even if poll returns early: Step(10) adds 10,000,000
        // ns.
        now += int64_t{ms} * 1'000'000;
        link.pollfds_ready(fds.data(), fds.size(), now);
        link.advance(now);
        pc::RxItem item;
        while (link.receive(item)) received += static_cast<char>(item.byte);
    }
    // Searches everything received so far, so text that is already there succeeds at once; clear
    // `received` first to wait for something new. The limit is real time, not the machine time in
    // `now`.
    bool RunUntil(const std::string &text, int ms = 5000) {
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (received.find(text) == std::string::npos) {
            if (Clock::now() > end) return false;
            Step(10);
        }
        return true;
    }
    void Type(const std::string &s) {
        for (char c : s) link.transmit(static_cast<uint8_t>(c), 0);
    }
    void Dial(const std::string &field) {
        link.set_control(true, true, 0);
        // With echo off, the modem does not repeat the dial command into `received`.
        Type("ATE0\r");
        Type("ATDT" + field + "\r");
    }
    std::string Field() const { return "ssh:root@127.0.0.1:" + std::to_string(server.port); }
};

TEST_F(SshCallTest, AnUnknownHostKeyIsShownStoredAfterYesAndNotAskedAgain) {
    Dial(Field());
    ASSERT_TRUE(RunUntil("Type yes")) << received;
    EXPECT_NE(received.find("CONNECT"), std::string::npos);
    EXPECT_NE(received.find("ED25519 key fingerprint is SHA256:"), std::string::npos) << received;
    Type("yes\r");
    // The root shell's prompt, which shows that the login went through.
    ASSERT_TRUE(RunUntil("# ")) << received;
    std::string known = ReadFile(server.home + "/.ssh/known_hosts");
    EXPECT_EQ(known, "[127.0.0.1]:" + std::to_string(server.port) + " " + server.HostPublicKey() + "\n");
    Type("echo $TERM; stty size\r");
    // The echoed command holds $TERM, not ansi, so this can only match the shell's answer:
    // terminal type, then 25 rows by 80 columns.
    EXPECT_TRUE(RunUntil("ansi\r\n25 80")) << received;
}

TEST_F(SshCallTest, AChangedHostKeyEndsTheCallBeforeLogin) {
    // Another key of the same type for this host and port.
    ASSERT_TRUE(Shell("ssh-keygen -q -t ed25519 -N '' -f " + server.dir + "/other"));
    std::string other = ReadFile(server.dir + "/other.pub");
    server.Trust(other.substr(0, other.rfind(' ')));
    Dial(Field());
    ASSERT_TRUE(RunUntil("NO CARRIER")) << received;
    EXPECT_NE(received.find("HOST KEY OF [127.0.0.1]:" + std::to_string(server.port) + " HAS CHANGED"), std::string::npos)
        << received;
    EXPECT_EQ(received.find("Type yes"), std::string::npos);
    EXPECT_FALSE(link.inputs().dcd);
    // The server's own log confirms that the client left before trying to log in.
    std::string log = ReadFile(server.dir + "/sshd.log");
    EXPECT_EQ(log.find("Accepted"), std::string::npos) << log;
    EXPECT_EQ(log.find("userauth"), std::string::npos) << log;
}

TEST_F(SshCallTest, AHashedEntryAndAKeyForAnotherPortAreReadAsOpenSshReadsThem) {
    // A different key for the bare host (port 22) must not count for this
    // port; the hashed entry for the port must.
    ASSERT_TRUE(Shell("ssh-keygen -q -t ed25519 -N '' -f " + server.dir + "/other"));
    std::string other = ReadFile(server.dir + "/other.pub");
    // Opened without append, so this starts the file afresh; the right key for the port is added
    // after it.
    std::ofstream(server.home + "/.ssh/known_hosts") << "# a comment\n@cert-authority *.example.org " << other
                                                     << "127.0.0.1 " << other.substr(0, other.rfind(' ')) << "\n";
    server.Trust(server.HostPublicKey());
    ASSERT_TRUE(Shell("ssh-keygen -q -H -f " + server.home + "/.ssh/known_hosts >/dev/null 2>&1"));
    // Makes sure the hashing took place, since a plain entry would let the test pass without
    // trying a hashed one.
    ASSERT_EQ(ReadFile(server.home + "/.ssh/known_hosts").find("[127.0.0.1]"), std::string::npos);
    Dial(Field());
    ASSERT_TRUE(RunUntil("# ")) << received;
    EXPECT_EQ(received.find("Type yes"), std::string::npos) << received;
    EXPECT_EQ(received.find("CHANGED"), std::string::npos) << received;
}

TEST_F(SshCallTest, APassphraseIsAskedWithoutEchoAndAWrongOneAskedAgain) {
    // Changes the passphrase on the private key only; the public key stays the same, so
    // authorized_keys still fits.
    ASSERT_TRUE(Shell("ssh-keygen -q -p -P '' -N 'open sesame' -f " + server.home + "/.ssh/id_ed25519 >/dev/null"));
    server.Trust(server.HostPublicKey());
    Dial(Field());
    ASSERT_TRUE(RunUntil("Passphrase for ~/.ssh/id_ed25519")) << received;
    Type("wrong\r");
    ASSERT_TRUE(RunUntil("Wrong passphrase.")) << received;
    ASSERT_TRUE(RunUntil("Passphrase for", 2000)) << received;
    // Leaves only what follows the right passphrase, so the echo check below covers exactly that.
    received.clear();
    Type("open sesame\r");
    ASSERT_TRUE(RunUntil("# ")) << received;
    std::string all = received;
    EXPECT_EQ(all.find("sesame"), std::string::npos) << "the passphrase is not echoed";
    EXPECT_EQ(all.find("Password"), std::string::npos) << all;
}

TEST_F(SshCallTest, AFloodWaitsInTheWindowAndCtrlCStopsItWithinAFewKilobytes) {
    server.Trust(server.HostPublicKey());
    Dial(Field());
    ASSERT_TRUE(RunUntil("# ")) << received;
    Type("yes\r");
    // The echo of the typed command ends in s, so several bare y lines in a row can only be the
    // program's output.
    ASSERT_TRUE(RunUntil("y\r\ny\r\ny\r\n")) << received;
    // The UART takes nothing for a while: what waits for it stays bounded,
    // the rest is held back by the far end.
    auto until = Clock::now() + std::chrono::milliseconds(300);
    // Polls without calling receive, so nothing is taken from the link and its held bytes can only
    // pile up to their limit.
    while (Clock::now() < until) {
        std::vector<pollfd> fds;
        link.add_pollfds(fds);
        ::poll(fds.data(), fds.size(), 5);
        link.pollfds_ready(fds.data(), fds.size(), 0);
    }
    EXPECT_LE(link.rx_held(), pc::SshSession::kHeldLimit + 4096);
    // From here the size counts only what still arrives around the Ctrl-C.
    received.clear();
    // The far end's pty turns this byte into an interrupt for the running program.
    Type("\x03");
    ASSERT_TRUE(RunUntil("# ")) << received.size();
    // What was already on its way: the owner's bytes, the window, and what
    // the far end's pty had not yet flushed.
    EXPECT_LT(received.size(), std::size_t{24 * 1024}) << received.size();
    RecordProperty("bytes_after_ctrl_c", static_cast<int>(received.size()));
    Type("echo done\r");
    EXPECT_TRUE(RunUntil("done\r\n"));
}

TEST_F(SshCallTest, AFarEndKilledMidFloodDropsTheCarrierOnceWhatCameIsTaken) {
    server.Trust(server.HostPublicKey());
    Dial(Field());
    ASSERT_TRUE(RunUntil("# ")) << received;
    Type("yes\r");
    ASSERT_TRUE(RunUntil("y\r\ny\r\n")) << received;
    // The daemon's process for this connection dies at once, without a word.
    std::string children;
    // Lists the children of the listening daemon, which are the processes serving connections; the
    // listener itself is not killed.
    if (FILE *p = ::popen(("pgrep -P " + std::to_string(server.pid)).c_str(), "r")) {
        char line[32];
        while (std::fgets(line, sizeof line, p)) children += line;
        ::pclose(p);
    }
    ASSERT_FALSE(children.empty());
    for (std::istringstream in(children); in;) {
        pid_t child = 0;
        // The test on the read matters: at the end of the list `child` is 0, and kill(0) would
        // signal the test's own process group.
        if (in >> child) ::kill(child, SIGKILL);
    }
    ASSERT_TRUE(RunUntil("NO CARRIER", 5000)) << received.size();
    EXPECT_FALSE(link.inputs().dcd);
    // By the time the carrier has dropped, nothing may be left waiting for the UART.
    EXPECT_EQ(link.rx_held(), 0u);
}

TEST_F(SshCallTest, TheFarEndsLastWordsAreShownBeforeTheCarrierFalls) {
    server.Trust(server.HostPublicKey());
    Dial(Field());
    ASSERT_TRUE(RunUntil("# ")) << received;
    // The shell exits right after printing, so the last output and the close come close together.
    // The echo shows a literal \n after Goodbye, so only the real output matches Goodbye followed
    // by CR LF.
    Type("printf 'Goodbye\\n'; exit\r");
    ASSERT_TRUE(RunUntil("NO CARRIER")) << received;
    EXPECT_NE(received.find("Goodbye\r\n"), std::string::npos) << received;
    EXPECT_FALSE(link.inputs().dcd);
}

}  // namespace
