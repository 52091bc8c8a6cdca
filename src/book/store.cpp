/*
 * Moves a whole file between disk and memory through the DOS-style calls. Loading takes the length
 * first and then expects one read to return exactly that much. Storing gathers the pieces in a
 * buffer, writes them to a temp file beside the target and hands that file to ReplaceByTempFile,
 * whose result decides success. Failures come back as false, with the reason in `error`.
 */
#include "book/store.h"

#include <cerrno>
#include <cstring>

#include "pc/bios/dos.h"
#include "records/replace.h"

namespace book {

bool LoadBook(const std::string &path, std::string &bytes, bool missing_is_empty, std::string &error) {
    bytes.clear();
    if (!pc::dos_exists(path.c_str())) {
        if (missing_is_empty) return true;
        error = "no such file";
        return false;
    }
    int fd = pc::dos_open(path.c_str(), pc::OpenMode::read_only);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    int32_t length = pc::dos_filelength(fd);
    if (length < 0 || length == INT32_MAX) {
        error = "too large to be a book";
        pc::dos_close(fd);
        return false;
    }
    bytes.resize(static_cast<size_t>(length));
    // An empty file needs no read: 0 equals its length, so the load succeeds with no bytes.
    int got = length > 0 ? pc::dos_read(fd, bytes.data(), static_cast<unsigned>(length)) : 0;
    // Closing may change errno, so the read's reason is kept first.
    int saved = errno;
    pc::dos_close(fd);
    if (got != length) {
        error = got < 0 ? std::strerror(saved) : "the file changed while it was read";
        return false;
    }
    return true;
}

std::string TempPathFor(const std::string &path) {
    // Beside the file a link leads to, where the lock and the rename are.
    char target[4096];
    // The suffix follows the whole name: book.dat gives book.dat.$$$. A path that does not resolve
    // is used as given.
    return (pc::dos_truename(path.c_str(), target, sizeof target) == 0 ? std::string(target) : path) + ".$$$";
}

bool StoreFile(const std::string &path, std::string_view bytes, std::string &error) {
    return StoreFile(path, std::vector<std::string_view>{bytes}, error);
}

bool StoreFile(const std::string &path, const std::vector<std::string_view> &pieces, std::string &error) {
    std::string tmp = TempPathFor(path);
    int fd = OpenTempFileAt(tmp.c_str());
    if (fd < 0) {
        error = "cannot create the temp file " + tmp + ": " + std::strerror(errno);
        return false;
    }
    // Gathered into large writes; the pieces are records more often than not.
    constexpr size_t kBuffer = 1 << 18;
    std::string buffer;
    buffer.reserve(kBuffer);
    bool complete = true;
    auto flush = [&] {
        // After a failed write later calls do nothing, so `error` keeps the first reason.
        if (!complete || buffer.empty()) return;
        int wrote = pc::dos_write(fd, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (wrote != static_cast<int>(buffer.size())) {
            complete = false;
            error = "cannot write the temp file " + tmp + ": " + (wrote < 0 ? std::strerror(errno) : "disk full");
        }
        buffer.clear();
    };
    for (std::string_view piece : pieces) {
        // With 384-byte records, 682 take 261888 of the 262144 bytes; the 683rd would make 262272,
        // so the buffer is written first.
        if (buffer.size() + piece.size() > kBuffer) flush();
        if (piece.size() >= kBuffer) {
            buffer.assign(piece);
            flush();
        } else {
            buffer.append(piece);
        }
    }
    flush();
    // Reached after a failed write too, with `complete` false; the default case leaves the message
    // that flush set.
    switch (ReplaceByTempFile(fd, complete, tmp.c_str(), path.c_str())) {
    case REPLACED: return true;
    case REPLACE_FLUSH_FAILED: error = "cannot flush the temp file " + tmp + " to the disk"; break;
    case REPLACE_RENAME_FAILED: error = "cannot rename " + tmp + " to " + path + "; the temp file is left"; break;
    default: break;
    }
    return false;
}

}  // namespace book
