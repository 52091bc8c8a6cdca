/*
 * Directory calls on the host's file system, each returning 0 or -1 and keeping no state between
 * calls. Names are used exactly as given, without regard-to-case matching.
 */
#include "pc/bios/dos_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace pc {

int dos_mkdir(const char *path) {
    std::string p(path);
    // Makes each prefix in turn: "a/b" gives "a", then "a/b". Starting at 1 keeps a leading slash
    // from yielding an empty name.
    for (std::size_t i = 1; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != '/') continue;
        std::string part = p.substr(0, i);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return -1;
    }
    // EEXIST also comes from a plain file of that name, so the result is checked.
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}

int dos_mktemp_dir(const char *parent, const char *prefix, char *out, unsigned size) {
    std::string t = std::string(parent) + "/" + prefix + "XXXXXX";
    if (t.size() + 1 > size) return -1;
    std::memcpy(out, t.c_str(), t.size() + 1);
    // Replaces the X's within `out`, which then holds the real name.
    return ::mkdtemp(out) ? 0 : -1;
}

int dos_rmdir_all(const char *path) {
    DIR *d = ::opendir(path);
    if (!d) return -1;
    while (dirent *e = ::readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        ::unlinkat(::dirfd(d), e->d_name, 0);  // only files are ever made here
    }
    ::closedir(d);
    // Fails if a subdirectory remains, though the files are already gone.
    return ::rmdir(path) == 0 ? 0 : -1;
}

int dos_find_file(const char *dir, int n, char *out, unsigned size) {
    DIR *d = ::opendir(dir);
    if (!d) return -1;
    int found = -1;
    while (dirent *e = ::readdir(d)) {
        struct stat st;
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        // Counts regular files from 0, in directory order.
        if (n-- > 0) continue;
        std::size_t len = std::strlen(e->d_name);
        if (len + 1 <= size) {
            std::memcpy(out, e->d_name, len + 1);
            found = 0;
        }
        // A name too long for `out` gives -1, not the next file.
        break;
    }
    ::closedir(d);
    return found;
}

int dos_rename_new(const char *from, const char *to) {
    // An existing `to` makes this fail, checked and renamed in one step.
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0 ? 0 : -1;
}

}  // namespace pc
