// What the fuzz targets that run the program's file code share: a folder of
// their own (in memory where /dev/shm is there), gone at exit, and whole-file
// reads and writes that trap rather than fuzz on a short write.
#ifndef FUZZ_FOLDER_H
#define FUZZ_FOLDER_H

#include <stdlib.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz_folder {

inline std::string &Dir() {
    static std::string dir;
    return dir;
}

// Makes the folder, named after `name`; its path ends in '/'.
inline const std::string &Make(const char *name) {
    std::string shm = std::string("/dev/shm/") + name + "_XXXXXX";
    std::string tmp = std::string("/tmp/") + name + "_XXXXXX";
    const char *dir = ::mkdtemp(shm.data());
    if (!dir) dir = ::mkdtemp(tmp.data());
    if (!dir) __builtin_trap();
    Dir() = std::string(dir) + "/";
    std::atexit([] { std::filesystem::remove_all(Dir()); });
    return Dir();
}

inline std::string Slurp(const std::string &path) {
    std::string out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
    return out;
}

inline void Spill(const std::string &path, const void *data, size_t size) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || (size > 0 && std::fwrite(data, 1, size, f) != size)) __builtin_trap();
    std::fclose(f);
}

}  // namespace fuzz_folder

#endif
