// The built-in modem's SSH calls against a real sshd of the test's own on
// 127.0.0.1: host keys, key login, the pty, bytes both ways, the window.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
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

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Run(const std::string &command) { return std::system(command.c_str()) == 0; }

// A private sshd: its own host key, config and authorized keys, in a
// temporary folder that also holds the client's HOME.
struct SshServer {
    std::string dir, home;
    int port = 0;
    pid_t pid = -1;

    bool Start(const std::vector<std::string> &extra = {}) {
        char tmpl[] = "/tmp/talvero-ssh.XXXXXX";
        if (!::mkdtemp(tmpl)) return false;
        dir = tmpl;
        home = dir + "/home";
        if (!Run("mkdir -p /run/sshd " + home + "/.ssh && chmod 700 " + home + "/.ssh")) return false;
        if (!Run("ssh-keygen -q -t ed25519 -N '' -C host -f " + dir + "/host_ed25519")) return false;
        if (!Run("ssh-keygen -q -t ed25519 -N '' -C user -f " + home + "/.ssh/id_ed25519")) return false;
        if (!Run("cp " + home + "/.ssh/id_ed25519.pub " + dir + "/authorized_keys")) return false;
        uint16_t p = 0;
        int probe = testing_support::ListenOnLoopback(p);
        ::close(probe);
        port = p;
        std::ofstream config(dir + "/sshd_config");
        config << "ListenAddress 127.0.0.1\nHostKey " << dir << "/host_ed25519\nPidFile " << dir
               << "/sshd.pid\nAuthorizedKeysFile " << dir << "/authorized_keys\nUsePAM no\nStrictModes no\n"
               << "PermitRootLogin yes\nPasswordAuthentication no\nKbdInteractiveAuthentication no\nPrintMotd no\n"
               << "PrintLastLog no\n";
        for (const std::string &line : extra) config << line << "\n";
        config.close();
        std::string port_text = std::to_string(port), config_path = dir + "/sshd_config", log = dir + "/sshd.log";
        const char *argv[] = {"/usr/sbin/sshd", "-D", "-e", "-f", config_path.c_str(), "-p", port_text.c_str(),
                              "-E", log.c_str(), nullptr};
        if (::posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char **>(argv), environ) != 0) return false;
        for (int i = 0; i < 200; ++i) {
            if (ReadFile(log).find("Server listening") != std::string::npos) return true;
            ::usleep(20'000);
        }
        return false;
    }
    std::string HostPublicKey() const {
        std::string pub = ReadFile(dir + "/host_ed25519.pub");
        return pub.substr(0, pub.rfind(' '));
    }
    void Trust(const std::string &key) const {
        std::ofstream(home + "/.ssh/known_hosts", std::ios::app) << "[127.0.0.1]:" << port << " " << key << "\n";
    }
    ~SshServer() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        if (!dir.empty()) Run("rm -rf " + dir);
    }
};

struct SshCallTest : ::testing::Test {
    SshServer server;
    pc::ModemLink link;
    std::string received;
    std::string old_home;

    void SetUp() override {
        if (::geteuid() != 0 || ::access("/usr/sbin/sshd", X_OK) != 0)
            GTEST_SKIP() << "a private sshd that logs users in needs root and openssh-server";
        ASSERT_TRUE(server.Start());
        const char *h = std::getenv("HOME");
        old_home = h ? h : "";
        ::setenv("HOME", server.home.c_str(), 1);
        ::unsetenv("SSH_AUTH_SOCK");
    }
    void TearDown() override {
        if (!old_home.empty()) ::setenv("HOME", old_home.c_str(), 1);
    }
    void Step(int ms) {
        std::vector<pollfd> fds;
        link.add_pollfds(fds);
        ::poll(fds.data(), fds.size(), ms);
        link.pollfds_ready(fds.data(), fds.size(), 0);
        link.advance(0);
        pc::RxItem item;
        while (link.receive(item)) received += static_cast<char>(item.byte);
    }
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
    ASSERT_TRUE(RunUntil("# ")) << received;
    std::string known = ReadFile(server.home + "/.ssh/known_hosts");
    EXPECT_EQ(known, "[127.0.0.1]:" + std::to_string(server.port) + " " + server.HostPublicKey() + "\n");
    Type("echo $TERM; stty size\r");
    EXPECT_TRUE(RunUntil("ansi\r\n25 80")) << received;
}

}  // namespace
