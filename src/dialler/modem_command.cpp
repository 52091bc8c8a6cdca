/*
 * Builds a modem command in the caller's buffer.
 */
#include "dialler/modem_command.h"

#include <cstring>

#include "records/record.h"
#include "talvero.h"

void Command(char *out, const char *setting, const char *line_end) {
    CopyField(out, setting, sizeof setup->dial_str);
    // strcat checks no size: `out` needs room for `line_end` too.
    std::strcat(out, line_end);
}
