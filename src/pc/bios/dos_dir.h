// DOS directory services: making and removing folders, listing the files of
// one, and moving a file to a name that must not exist yet.
#ifndef PC_DOS_DIR_H
#define PC_DOS_DIR_H

namespace pc {

// Makes the folder, its parents included, when missing. 0 or -1.
int dos_mkdir(const char *path);
// Makes a new folder, private to this user, inside `parent`, its name
// beginning with `prefix`; its path goes to `out` (`size` bytes). 0 or -1.
int dos_mktemp_dir(const char *parent, const char *prefix, char *out, unsigned size);
// Removes the folder and the files in it. 0 or -1.
int dos_rmdir_all(const char *path);
// The name of the n-th (from 0) regular file in the folder, into `out`; -1
// when there is none. The order is the folder's own.
int dos_find_file(const char *dir, int n, char *out, unsigned size);
// Moves `from` to `to` when nothing of that name exists there. 0 or -1.
int dos_rename_new(const char *from, const char *to);

}  // namespace pc

#endif
