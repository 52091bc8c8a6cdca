/*
 * Compares a server's host key with the entries of a known_hosts file and appends new keys to it.
 * The constructor loads the file into hosts_, a libssh2 collection that check queries;
 * stored_types works by calling check with a key that cannot match. add puts a key into the same
 * collection and then on disk, so later checks see it without reading the file again. When hosts_
 * is null, check answers unknown and add fails.
 */
#include "pc/links/known_hosts.h"

#include <fcntl.h>
#include <libssh2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pc {
namespace {

int knownhost_key_bits(int type) {
    switch (type) {
    case LIBSSH2_HOSTKEY_TYPE_RSA: return LIBSSH2_KNOWNHOST_KEY_SSHRSA;
    case LIBSSH2_HOSTKEY_TYPE_DSS: return LIBSSH2_KNOWNHOST_KEY_SSHDSS;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_256: return LIBSSH2_KNOWNHOST_KEY_ECDSA_256;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_384: return LIBSSH2_KNOWNHOST_KEY_ECDSA_384;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_521: return LIBSSH2_KNOWNHOST_KEY_ECDSA_521;
    case LIBSSH2_HOSTKEY_TYPE_ED25519: return LIBSSH2_KNOWNHOST_KEY_ED25519;
    default: return LIBSSH2_KNOWNHOST_KEY_UNKNOWN;
    }
}

// Each group of up to three bytes forms 24 bits and gives four digits; a tail of one byte gives
// two digits and a tail of two gives three, with no = signs. The byte 0x4D alone becomes 0x4D0000,
// whose top digits 19 and 16 are TQ.
std::string base64(const unsigned char *bytes, std::size_t count) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < count; i += 3) {
        unsigned v = unsigned{bytes[i]} << 16;
        if (i + 1 < count) v |= unsigned{bytes[i + 1]} << 8;
        if (i + 2 < count) v |= bytes[i + 2];
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        if (i + 1 < count) out += kDigits[(v >> 6) & 63];
        if (i + 2 < count) out += kDigits[v & 63];
    }
    return out;
}

bool write_all(int fd, const char *data, std::size_t count) {
    while (count > 0) {
        ssize_t n = ::write(fd, data, count);
        // write may take fewer bytes than asked or be interrupted by a signal, so the loop goes on
        // from where it stopped. A return of 0 counts as failure, which keeps the loop from
        // spinning.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// The file's last byte is a line end (or the file is empty).
bool ends_with_line_end(int fd) {
    struct stat st{};
    if (::fstat(fd, &st) != 0 || st.st_size == 0) return true;
    char last = '\n';
    return ::pread(fd, &last, 1, st.st_size - 1) == 1 && last == '\n';
}

}  // namespace

std::string known_host_name(const std::string &host, int port) {
    if (port == 22) return host;
    return "[" + host + "]:" + std::to_string(port);
}

const char *host_key_type_name(int type) {
    switch (type) {
    case LIBSSH2_HOSTKEY_TYPE_RSA: return "RSA";
    case LIBSSH2_HOSTKEY_TYPE_DSS: return "DSA";
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_256:
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_384:
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_521: return "ECDSA";
    case LIBSSH2_HOSTKEY_TYPE_ED25519: return "ED25519";
    default: return "UNKNOWN";
    }
}

std::string host_key_fingerprint(LIBSSH2_SESSION *session) {
    const char *digest = libssh2_hostkey_hash(session, LIBSSH2_HOSTKEY_HASH_SHA256);
    if (!digest) return "SHA256:?";
    return "SHA256:" + base64(reinterpret_cast<const unsigned char *>(digest), 32);
}

KnownHosts::KnownHosts(LIBSSH2_SESSION *session, const std::string &path) : session_(session), path_(path) {
    hosts_ = libssh2_knownhost_init(session_);
    if (!hosts_) return;
    // Line by line rather than libssh2_knownhost_readfile, which stops at
    // the first line it cannot read and would leave later keys unseen.
    FILE *file = std::fopen(path_.c_str(), "rbe");
    if (!file) return;
    char line[16384];
    while (std::fgets(line, sizeof line, file)) {
        std::size_t length = std::strlen(line);
        // A full buffer without a line end means the line goes on, and its rest must not be taken
        // for a line of its own. The length test comes first, so a length of 0 never reaches
        // line[length - 1].
        if (length == sizeof line - 1 && line[length - 1] != '\n') {
            // Longer than any key we read: skip the rest of it.
            int c;
            while ((c = std::fgetc(file)) != EOF && c != '\n') {}
            continue;
        }
        libssh2_knownhost_readline(hosts_, line, length, LIBSSH2_KNOWNHOST_FILE_OPENSSH);
    }
    std::fclose(file);
}

KnownHosts::~KnownHosts() {
    // The collection was made from the session, so the session has to live until this has run.
    if (hosts_) libssh2_knownhost_free(hosts_);
}

HostKeyVerdict KnownHosts::check(const std::string &host, int port, const HostKey &key) const {
    if (!hosts_) return HostKeyVerdict::unknown;
    // The name is formed here, port included, and looked up as given: with a
    // port, libssh2 would also take an entry for the bare host, which
    // OpenSSH keeps for port 22 alone.
    std::string name = known_host_name(host, port);
    int type = LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW | knownhost_key_bits(key.type);
    libssh2_knownhost *found = nullptr;
    switch (libssh2_knownhost_checkp(hosts_, name.c_str(), -1, key.blob.data(), key.blob.size(), type, &found)) {
    case LIBSSH2_KNOWNHOST_CHECK_MATCH: return HostKeyVerdict::known;
    case LIBSSH2_KNOWNHOST_CHECK_MISMATCH: return HostKeyVerdict::changed;
    // No entry and a failed lookup both end up as unknown.
    default: break;
    }
    return HostKeyVerdict::unknown;
}

std::vector<int> KnownHosts::stored_types(const std::string &host, int port) const {
    std::vector<int> types;
    // The order here is the order of the result: a host with RSA and Ed25519 keys gives Ed25519
    // first. DSA is not looked for, so it is never returned.
    static constexpr int kOrder[] = {LIBSSH2_HOSTKEY_TYPE_ED25519, LIBSSH2_HOSTKEY_TYPE_ECDSA_256,
                                     LIBSSH2_HOSTKEY_TYPE_ECDSA_384, LIBSSH2_HOSTKEY_TYPE_ECDSA_521,
                                     LIBSSH2_HOSTKEY_TYPE_RSA};
    // A key of a type that no server offers (a single zero byte) matches no
    // stored key: a mismatch tells that the host has one of that type.
    for (int type : kOrder)
        if (check(host, port, HostKey{std::string(1, '\0'), type}) == HostKeyVerdict::changed) types.push_back(type);
    return types;
}

bool KnownHosts::add(const std::string &host, int port, const HostKey &key, std::string &error) {
    if (!hosts_) {
        error = "out of memory";
        return false;
    }
    std::string name = known_host_name(host, port);
    int type = LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW | knownhost_key_bits(key.type);
    libssh2_knownhost *entry = nullptr;
    if (libssh2_knownhost_addc(hosts_, name.c_str(), nullptr, key.blob.data(), key.blob.size(), nullptr, 0, type, &entry) != 0) {
        error = "the key cannot be stored";
        return false;
    }
    // Base64 takes four characters for three bytes, so twice the blob leaves room to spare, and
    // the 256 covers the key type, spaces and line end. A 51-byte Ed25519 blob needs 68 characters
    // and gets 102.
    std::string line(key.blob.size() * 2 + name.size() + 256, '\0');
    std::size_t length = 0;
    if (libssh2_knownhost_writeline(hosts_, entry, line.data(), line.size(), &length, LIBSSH2_KNOWNHOST_FILE_OPENSSH) != 0) {
        error = "the key cannot be written";
        return false;
    }
    line.resize(length);

    std::size_t slash = path_.rfind('/');
    // Only the last folder is made, and the result is not checked: it may well exist already, and
    // if it is still missing, open fails and reports it.
    if (slash != std::string::npos && slash > 0) ::mkdir(path_.substr(0, slash).c_str(), 0700);
    // O_APPEND puts each write at the file's end even when another program has added lines
    // meanwhile. O_NOFOLLOW makes open fail if the path's last part is a symbolic link.
    int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = path_ + ": " + std::strerror(errno);
        return false;
    }
    if (!ends_with_line_end(fd)) line.insert(0, 1, '\n');
    bool ok = write_all(fd, line.data(), line.size()) && ::fsync(fd) == 0;
    if (!ok) error = path_ + ": " + std::strerror(errno);
    // close can report a late write error; an earlier message is kept, since ok is already false
    // then.
    if (::close(fd) != 0 && ok) {
        error = path_ + ": " + std::strerror(errno);
        ok = false;
    }
    return ok;
}

}  // namespace pc
