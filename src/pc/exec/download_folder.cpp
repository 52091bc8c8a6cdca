/*
 * Copies an environment setting with its terminator, leaving `out` untouched when it is unset,
 * empty or too long.
 */
#include "pc/exec/download_folder.h"

#include <cstdlib>
#include <cstring>

namespace pc {

bool download_folder(char *out, std::size_t size) {
    const char *env = std::getenv("TALVERO_DOWNLOADS");
    if (!env || !*env || std::strlen(env) + 1 > size) return false;
    std::memcpy(out, env, std::strlen(env) + 1);
    return true;
}

}  // namespace pc
