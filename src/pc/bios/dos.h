// DOS file services, binary mode only. Names are matched without regard to
// letter case within their directory, as on a DOS disk. A name that is a
// symbolic link stands for the file it leads to, as a redirected drive's
// names do: opening, replacing and locking act on that file and its folder,
// and a link that leads nowhere is a file that cannot be opened.
#ifndef PC_DOS_H
#define PC_DOS_H

#include <cstdint>

namespace pc {

enum class OpenMode {
    read_only,              // fails when the file is missing
    read_write_create,      // created empty when missing
    write_create_truncate,  // created when missing, emptied when present
};

// The name the file really has (the true name of a redirected file): the
// existing file that matches `path`, or where its symbolic link leads, or
// `path` as given when nothing has that name yet. 0, or -1 when a link
// leads nowhere or the name does not fit in `size` bytes.
int dos_truename(const char *path, char *out, unsigned size);

// A handle, or -1 when the file cannot be opened.
int dos_open(const char *path, OpenMode mode);
int dos_close(int handle);
// Bytes transferred, 0 at the end of the file, -1 on error.
int dos_read(int handle, void *buffer, unsigned count);
int dos_write(int handle, const void *buffer, unsigned count);
enum class Seek { set, current, end };
int32_t dos_seek(int handle, int32_t offset, Seek whence);  // new position or -1
int32_t dos_tell(int handle);
int32_t dos_filelength(int handle);  // INT32_MAX for any longer file; -1 on error
bool dos_exists(const char *path);
int dos_remove(const char *path);  // 0 or -1
// Moves `from` to the name `to` in one step, replacing a file of that name (in
// any letter case, or the file a link of that name leads to, the link
// staying), and makes the change durable. 0 or -1.
int dos_rename(const char *from, const char *to);
// Cuts the file at `length` bytes. 0 or -1.
int dos_truncate(int handle, int32_t length);
// Flushes the file's data to the disk (commit file). 0 or -1.
int dos_commit(int handle);

// File locking (the lock service of a networked DOS), for a whole folder:
// an exclusive lock on the folder that holds `path` (or the file its link
// leads to), shared by every program
// that asks for it, whatever files they then open, remove or rename there.
// Waits up to `wait_ms` for a holder to let go. A handle; -1 when the lock
// was not had in that time; -2 when the folder cannot be opened (missing, or
// not readable) or its filesystem has no locks, where nobody can hold it.
int dos_lock_folder(const char *path, unsigned wait_ms);
void dos_unlock_folder(int handle);

// For tests: the n-th read or write from now (1 = the next) fails as a disk
// error would; 0 turns it off.
enum class DosFault { read, write };
void dos_fail(DosFault which, int nth);

}  // namespace pc

#endif
