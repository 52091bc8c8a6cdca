/*
 * Gives files received from the far end their names in the download folder and moves them there.
 * MoveDownloads takes the entries of the work folder one by one: SafeName cuts each name down,
 * LandingName numbers it until neither ProgramsFile nor the caller's `taken` test objects, and a
 * rename that never replaces settles it. That rename decides, since the test before it may be out
 * of date by then.
 */
#include "dialler/downloads.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "pc/bios/dos.h"
#include "pc/bios/dos_dir.h"
#include "pc/exec/download_folder.h"
#include "records/record.h"
#include "talvero.h"

namespace {

constexpr int NAME_MAX = 100;
constexpr int TRIES = 1000;

const char *const programs_files[] = {"TALVERO.DAT", "SPECIAL.DAT", "TALVERO.CFG", "TALVERO.POS", "TALVERO.$$$"};

struct t_folder {
    const char *path;
};

// The `taken` test for LandingName, with the folder passed through `context`. A path too long for
// the buffer counts as taken, so a cut path is never looked up.
int TakenInFolder(const char *name, void *context) {
    char path[PATH_SIZE * 4];
    const t_folder *f = static_cast<const t_folder *>(context);
    if (std::snprintf(path, sizeof path, "%s/%s", f->path, name) >= static_cast<int>(sizeof path)) return 1;
    return pc::dos_exists(path) ? 1 : 0;
}

const char *BaseName(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The book TALVERO.CFG names, also while the special book is shown.
void ConfiguredBook(char (&out)[sizeof(SETUP::data_file_name) + 1]) {
    out[0] = '\0';
    int fd = pc::dos_open(cfg_file_path, pc::OpenMode::read_only);
    if (fd < 0) return;
    SETUP cfg{};
    // Only a whole record counts. After a missing or short file `out` stays empty, and
    // ProgramsFile skips empty names.
    if (pc::dos_read(fd, &cfg, sizeof cfg) == static_cast<int>(sizeof cfg))
        CopyField(out, cfg.data_file_name, sizeof cfg.data_file_name);
    pc::dos_close(fd);
}

}  // namespace

int SafeName(const char *far_name, char *out, int size) {
    const char *base = far_name;
    for (const char *c = far_name; *c; ++c)
        if (*c == '/' || *c == '\\') base = c + 1;
    while (*base == '.' || *base == ' ') ++base;
    int n = 0;
    int limit = size - 1 < NAME_MAX ? size - 1 : NAME_MAX;
    int len = static_cast<int>(std::strlen(base));
    // Too long: the start and the extension are kept.
    const char *dot = std::strrchr(base, '.');
    // `ext` counts the dot, and an ending of more than 16 bytes is not kept as an extension.
    int ext = dot && len - (dot - base) <= 16 ? static_cast<int>(len - (dot - base)) : 0;
    if (ext >= limit) ext = 0;  // else the cut name would begin with the dot
    for (int i = 0; i < len && n < limit; ++i) {
        // With limit 100 and a 120-byte name ending in .zip, ext is 4: bytes 0 to 95 are copied,
        // then i jumps to 116 for the last four.
        if (len > limit && i == limit - ext) i = len - ext;
        // Unsigned, or bytes from 0x80 up could be negative and turn into '_' as control
        // characters.
        unsigned char c = static_cast<unsigned char>(base[i]);
        out[n++] = (c < 0x20 || c == 0x7F) ? '_' : static_cast<char>(c);
    }
    out[n] = '\0';
    return n == 0 ? 1 : 0;
}

int ProgramsFile(const char *name, const char *const *books) {
    for (const char *own : programs_files)
        if (!strcasecmp(name, own)) return 1;
    for (; books && *books; ++books)
        if (**books && !strcasecmp(name, *books)) return 1;
    return 0;
}

int LandingName(const char *safe, const char *suffix, const char *const *books,
                int (*taken)(const char *name, void *context), void *context, char *out, int size) {
    for (int n = 0; n < TRIES; ++n) {
        int length = n == 0 ? std::snprintf(out, size, "%s%s", safe, suffix)
                            : std::snprintf(out, size, "%s.%d%s", safe, n, suffix);
        // A higher number never makes the name shorter, so the search ends at the first that does
        // not fit.
        if (length < 0 || length >= size) return 1;
        if (!ProgramsFile(out, books) && !(taken && taken(out, context))) return 0;
    }
    return 1;
}

void DownloadFolder(char *out, int size) {
    if (pc::download_folder(out, static_cast<size_t>(size))) return;
    const char *slash = std::strrchr(data_file_path, '/');
    if (!slash) std::snprintf(out, size, "downloads");
    else std::snprintf(out, size, "%.*s/downloads", static_cast<int>(slash - data_file_path), data_file_path);
}

void MoveDownloads(const char *work, const char *folder, int complete, const char *current, char *landed,
                   int size) {
    // `name` has room for the longest case: 100 bytes, ".999", ".part" and the NUL make 110 of
    // 116.
    char entry[256], from[PATH_SIZE * 4], safe[NAME_MAX + 1], name[NAME_MAX + 16], to[PATH_SIZE * 4];
    char configured[sizeof(SETUP::data_file_name) + 1];
    ConfiguredBook(configured);
    // Base name only, because landing names carry no directory.
    const char *books[] = {configured, BaseName(data_file_path), nullptr};
    t_folder target{folder};
    landed[0] = '\0';
    // Entry 0 each time: every pass moves or removes the file it was given, or leaves the loop.
    while (pc::dos_find_file(work, 0, entry, sizeof entry) == 0) {
        std::snprintf(from, sizeof from, "%s/%s", work, entry);
        int partial = !complete && (!current[0] || !std::strcmp(entry, current));
        // A name such as "..." leaves nothing, so it lands as "download".
        if (SafeName(entry, safe, sizeof safe) != 0) std::snprintf(safe, sizeof safe, "download");
        // A name found free can be taken before the move: the move never
        // replaces, and the next try sees the newcomer.
        int moved = 0;
        for (int tries = 0; tries < TRIES && !moved; ++tries) {
            if (LandingName(safe, partial ? ".part" : "", books, TakenInFolder, &target, name, sizeof name) != 0 ||
                std::snprintf(to, sizeof to, "%s/%s", folder, name) >= static_cast<int>(sizeof to))
                break;
            moved = pc::dos_rename_new(from, to) == 0;
        }
        if (!moved) {
            // The folder is listed afresh each time: a file that cannot be
            // removed either would come back for ever.
            if (pc::dos_remove(from) != 0) break;
            continue;
        }
        if (!landed[0]) std::snprintf(landed, size, "%s", name);
    }
    pc::dos_rmdir_all(work);
}
