// Host keys as OpenSSH keeps them in ~/.ssh/known_hosts: plain and hashed
// host names, `[host]:port` for ports other than 22, one line a key. A key is
// known, unknown, or changed (another key of the same type is stored for
// that host); new keys are added as one appended line, so nothing the file
// holds already (comments, markers, key types we do not read) is rewritten.
#ifndef PC_KNOWN_HOSTS_H
#define PC_KNOWN_HOSTS_H

#include <libssh2.h>

#include <cstddef>
#include <string>
#include <vector>


namespace pc {

enum class HostKeyVerdict { known, unknown, changed };

// A host key as the server offered it: its wire form and its libssh2 type
// (LIBSSH2_HOSTKEY_TYPE_*).
struct HostKey {
    std::string blob;
    int type = 0;
};

// The name a host goes by in the file: `host` for port 22, else `[host]:port`.
std::string known_host_name(const std::string &host, int port);

// OpenSSH's name for the key type's fingerprint line ("ED25519", "ECDSA", "RSA").
const char *host_key_type_name(int type);

// `SHA256:` and the SHA-256 digest of the session's host key in base64
// without padding, as OpenSSH shows fingerprints.
std::string host_key_fingerprint(LIBSSH2_SESSION *session);

class KnownHosts {
public:
    // Reads `path`; a missing file holds no keys. Lines that cannot be read
    // (markers, other key types) are skipped, the rest still count.
    KnownHosts(LIBSSH2_SESSION *session, const std::string &path);
    ~KnownHosts();
    KnownHosts(const KnownHosts &) = delete;
    KnownHosts &operator=(const KnownHosts &) = delete;

    HostKeyVerdict check(const std::string &host, int port, const HostKey &key) const;
    // The key types (LIBSSH2_HOSTKEY_TYPE_*) stored for the host, in the
    // order ssh-ed25519, ecdsa, rsa: the ones to ask the server for first.
    std::vector<int> stored_types(const std::string &host, int port) const;
    // Appends the key for the host to the file (made, with its folder, for
    // the user alone when missing) and flushes it; false with `error` set
    // when it cannot be written.
    bool add(const std::string &host, int port, const HostKey &key, std::string &error);

private:
    LIBSSH2_SESSION *session_;
    std::string path_;
    LIBSSH2_KNOWNHOSTS *hosts_ = nullptr;
};

}  // namespace pc

#endif
