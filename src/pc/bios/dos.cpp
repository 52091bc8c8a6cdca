#include "pc/bios/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "pc/bios/clock.h"
#include "pc/machine.h"

namespace pc {
namespace {

std::string dir_of(const std::string &path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string &path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string prefix_of(const std::string &path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The name of an existing file that matches `path` without regard to case: the
// exact name when it exists, else the first match in the directory, else "".
std::string existing_name(const std::string &path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) return path;
    std::string base = base_of(path);
    if (base.empty()) return {};
    DIR *dir = ::opendir(dir_of(path).c_str());
    if (!dir) return {};
    std::string found;
    while (dirent *entry = ::readdir(dir)) {
        if (::strcasecmp(entry->d_name, base.c_str()) == 0) {
            found = prefix_of(path) + entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// The name to use for `path`: an existing file's, where its link leads, or
// the name as given; "" for a link that leads nowhere.
std::string resolve(const char *path) {
    std::string name = existing_name(path);
    if (name.empty()) return path;
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    char *real = ::realpath(name.c_str(), nullptr);  // every link on the way, loops refused
    if (!real) return {};
    std::string target = real;
    std::free(real);
    return target;
}

int g_fail_read = 0;
int g_fail_write = 0;

bool injected(int &countdown) { return countdown > 0 && --countdown == 0; }

// A file call is a call into the stand-in when there is one; tools that use the
// file services without a machine (the companion book tool) skip it.
void service_if_running() {
    if (machine_running()) service();
}

void sync_directory(const std::string &path) {
    int fd = ::open(dir_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

int dos_truename(const char *path, char *out, unsigned size) {
    if (!path || !*path) return -1;
    std::string name = resolve(path);
    if (name.empty() || name.size() + 1 > size) return -1;
    std::memcpy(out, name.c_str(), name.size() + 1);
    return 0;
}

int dos_open(const char *path, OpenMode mode) {
    service_if_running();
    if (!path || !*path) return -1;
    std::string name = resolve(path);
    if (name.empty()) return -1;  // a link to nothing is never made into a file
    // Without blocking: a FIFO or a device in a file's place must not hang the
    // open, and is refused below before anything is read from it or written
    // into it. Emptying waits until the file is known to be a regular one.
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;
    switch (mode) {
    case OpenMode::read_only: flags |= O_RDONLY; break;
    case OpenMode::read_write_create: flags |= O_RDWR | O_CREAT; break;
    case OpenMode::write_create_truncate: flags |= O_WRONLY | O_CREAT; break;
    }
    int fd;
    do fd = ::open(name.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||  // DOS opens files, nothing else
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        (mode == OpenMode::write_create_truncate && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int dos_close(int handle) { return ::close(handle) == 0 ? 0 : -1; }

int dos_read(int handle, void *buffer, unsigned count) {
    service_if_running();
    if (injected(g_fail_read)) return -1;
    auto *p = static_cast<char *>(buffer);
    unsigned done = 0;
    while (done < count) {
        ssize_t n = ::read(handle, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<unsigned>(n);
    }
    return static_cast<int>(done);
}

int dos_write(int handle, const void *buffer, unsigned count) {
    service_if_running();
    if (injected(g_fail_write)) return -1;
    auto *p = static_cast<const char *>(buffer);
    unsigned done = 0;
    while (done < count) {
        ssize_t n = ::write(handle, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? static_cast<int>(done) : -1;
        }
        done += static_cast<unsigned>(n);
    }
    return static_cast<int>(done);
}

int32_t dos_seek(int handle, int32_t offset, Seek whence) {
    int w = whence == Seek::set ? SEEK_SET : whence == Seek::current ? SEEK_CUR : SEEK_END;
    off_t pos = ::lseek(handle, offset, w);
    return pos < 0 || pos > INT32_MAX ? -1 : static_cast<int32_t>(pos);
}

int32_t dos_tell(int handle) { return dos_seek(handle, 0, Seek::current); }

int32_t dos_filelength(int handle) {
    struct stat st;
    if (::fstat(handle, &st) != 0) return -1;
    return st.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(st.st_size);
}

bool dos_exists(const char *path) { return path && *path && !existing_name(path).empty(); }

int dos_remove(const char *path) {
    std::string name = existing_name(path);
    if (name.empty()) return -1;
    if (::unlink(name.c_str()) != 0) return -1;
    sync_directory(name);
    return 0;
}

int dos_rename(const char *from, const char *to) {
    std::string source = existing_name(from);
    if (source.empty()) return -1;
    std::string target = resolve(to);
    if (target.empty()) return -1;
    if (::rename(source.c_str(), target.c_str()) != 0) return -1;
    sync_directory(target);
    return 0;
}

int dos_truncate(int handle, int32_t length) { return ::ftruncate(handle, length) == 0 ? 0 : -1; }

int dos_commit(int handle) { return ::fsync(handle) == 0 ? 0 : -1; }

int dos_lock_folder(const char *path, unsigned wait_ms) {
    if (!path) return -1;
    std::string name = resolve(path);
    if (name.empty()) return -2;  // a link to nothing: the open that follows fails
    int fd = ::open(dir_of(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -2;
    // Tried again every 50 ms on the machine's clock, which lets the headless
    // host's virtual time run through a wait at once.
    constexpr unsigned kStep = 50;
    for (unsigned waited = 0;; waited += kStep) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
        if (errno != EWOULDBLOCK && errno != EINTR) {  // a filesystem without locks
            ::close(fd);
            return -2;
        }
        if (waited >= wait_ms) break;
        if (machine_running()) {
            delay_ms(kStep);
        } else {
            timespec step{0, kStep * 1'000'000L};
            ::nanosleep(&step, nullptr);
        }
    }
    ::close(fd);
    return -1;
}

void dos_unlock_folder(int handle) {
    if (handle >= 0) ::close(handle);  // closing the last descriptor drops the lock
}

void dos_fail(DosFault which, int nth) { (which == DosFault::read ? g_fail_read : g_fail_write) = nth; }

}  // namespace pc
