// ~/.ssh/known_hosts as the SSH calls read and extend it, on real files.
#include <gtest/gtest.h>
#include <libssh2.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "pc/links/known_hosts.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps each byte as stored, so the tests can compare the file's content and line ends
// exactly.
std::string ReadFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets its own temporary directory and libssh2 session, so no test sees another's file
// or the user's own. File() only names a path: neither .ssh nor known_hosts exists until a test or
// add() creates it.
struct KnownHostsTest : ::testing::Test {
    fs::path dir;
    LIBSSH2_SESSION *session = nullptr;
    // Host keys in SSH wire form, each string led by a 4-byte big-endian length: 0x0b is 11 for
    // "ssh-ed25519" and 0x20 is 32 for the key bytes. The explicit 19 (4 + 11 + 4) is needed
    // because the literal starts with NUL bytes, which would otherwise end the string at once.
    const pc::HostKey key{std::string("\0\0\0\x0bssh-ed25519\0\0\0\x20", 19) + std::string(32, 'k'), LIBSSH2_HOSTKEY_TYPE_ED25519};
    const pc::HostKey other{std::string("\0\0\0\x0bssh-ed25519\0\0\0\x20", 19) + std::string(32, 'o'), LIBSSH2_HOSTKEY_TYPE_ED25519};
    // The literal is split after \x13 because the 'e' that follows is a hex digit and would be
    // read into the escape. The header is 4 + 19 = 23 bytes.
    const pc::HostKey ecdsa{std::string("\0\0\0\x13" "ecdsa-sha2-nistp256", 23) + std::string(40, 'e'), LIBSSH2_HOSTKEY_TYPE_ECDSA_256};

    void SetUp() override {
        // A writable array, since mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/talvero-known.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        libssh2_init(0);
        session = libssh2_session_init();
        ASSERT_NE(session, nullptr);
    }
    void TearDown() override {
        // TearDown runs even after a fatal failure in SetUp, so the session may still be null
        // here.
        if (session) libssh2_session_free(session);
        fs::remove_all(dir);
    }
    fs::path File() const { return dir / ".ssh" / "known_hosts"; }
};

TEST_F(KnownHostsTest, AKeyAddedIsKnownForItsHostPortAndTypeAlone) {
    std::string error;
    ASSERT_TRUE(pc::KnownHosts(session, File()).add("board.example.org", 2222, key, error)) << error;
    EXPECT_EQ(fs::status(File().parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(File()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    std::string line = ReadFile(File());
    EXPECT_EQ(line.rfind("[board.example.org]:2222 ssh-ed25519 AAAAC3NzaC1lZDI1NTE5", 0), 0u) << line;
    EXPECT_EQ(line.back(), '\n');

    // A fresh object on the same path, so the verdicts below come from what add() wrote to disk.
    pc::KnownHosts known(session, File());
    using V = pc::HostKeyVerdict;
    EXPECT_EQ(known.check("board.example.org", 2222, key), V::known);
    EXPECT_EQ(known.check("board.example.org", 2222, other), V::changed);
    EXPECT_EQ(known.check("board.example.org", 2222, ecdsa), V::unknown) << "another type is not a change";
    EXPECT_EQ(known.check("board.example.org", 22, key), V::unknown);
    EXPECT_EQ(known.check("other.example.org", 2222, key), V::unknown);
    EXPECT_EQ(known.stored_types("board.example.org", 2222), std::vector<int>{LIBSSH2_HOSTKEY_TYPE_ED25519});
    EXPECT_TRUE(known.stored_types("board.example.org", 22).empty());
}

TEST_F(KnownHostsTest, AddingKeepsEveryLineThereAndReadingSkipsWhatItCannotRead) {
    fs::create_directories(File().parent_path());
    // A marker, a key type libssh2 does not read, a broken line, no final
    // line end: all kept; the lines after them still count.
    const std::string before =
        "# mine\n@cert-authority *.example.org ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIGtra2tra2tra2tra2tra2tra2tra2tra2tra2tra2tr\n"
        "host sk-ssh-ed25519@openssh.com AAAAGnNrLXNzaC1lZDI1NTE5QG9wZW5zc2guY29t\nbroken\n"
        "[board.example.org]:2222 ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIG9vb29vb29vb29vb29vb29vb29vb29vb29vb29vb29v";
    // The temporary stream closes at the end of this statement, so the content is on file before
    // KnownHosts reads it.
    std::ofstream(File(), std::ios::binary) << before;
    pc::KnownHosts known(session, File());
    // The matching entry is the last line, behind the unreadable ones and without a line end.
    EXPECT_EQ(known.check("board.example.org", 2222, other), pc::HostKeyVerdict::known);
    std::string error;
    ASSERT_TRUE(known.add("10.0.0.1", 22, key, error)) << error;
    std::string after = ReadFile(File());
    ASSERT_EQ(after.compare(0, before.size(), before), 0);
    // The old content had no final line end, so the new entry has to begin with one or it would
    // run into the last key. Port 22 is written as the bare host, without brackets.
    EXPECT_EQ(after.substr(before.size(), 10), "\n10.0.0.1 ");
    EXPECT_EQ(pc::KnownHosts(session, File()).check("10.0.0.1", 22, key), pc::HostKeyVerdict::known);
}

TEST_F(KnownHostsTest, AFileThatCannotBeWrittenIsReportedAndNotReplaced) {
    fs::create_directories(File().parent_path());
    // The link's target does not exist, so a write through the link would create it; the last
    // check looks for that.
    fs::create_symlink(dir / "elsewhere", File());  // never followed
    std::string error;
    EXPECT_FALSE(pc::KnownHosts(session, File()).add("10.0.0.1", 22, key, error));
    EXPECT_NE(error.find("known_hosts"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

}  // namespace
