// Where the user wants downloaded files: the machine's owner says so in
// TALVERO_DOWNLOADS, read by the stand-in as it reads the COM settings.
#ifndef PC_DOWNLOAD_FOLDER_H
#define PC_DOWNLOAD_FOLDER_H

#include <cstddef>

namespace pc {

// The folder given, into `out` (`size` bytes): true. False when none is given
// or it does not fit; the caller then uses its own default.
bool download_folder(char *out, std::size_t size);

}  // namespace pc

#endif
