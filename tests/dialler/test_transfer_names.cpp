// The far end's file name as it is allowed to land in the download folder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dialler/downloads.h"

namespace {

TEST(SafeName, FarEndNamesLandAsPlainNamesOrAreRefused) {
    const std::string long_name = std::string(300, 'a') + ".zip";
    struct Case {
        std::string far;
        std::string safe;  // empty: refused
    } cases[] = {
        {"notes.txt", "notes.txt"},
        {"../../etc/x", "x"},
        {"/tmp/x", "x"},
        {"dir\\sub\\file.bin", "file.bin"},
        {".bashrc", "bashrc"},
        {"...", ""},
        {"a/", ""},
        {"e\x1b[2Jsc.txt", "e_[2Jsc.txt"},
        {"tab\there\x7f", "tab_here_"},
        {long_name, std::string(96, 'a') + ".zip"},
        {"  .x", "x"},
    };
    for (const Case &c : cases) {
        char out[128];
        int rc = SafeName(c.far.c_str(), out, sizeof out);
        if (c.safe.empty()) {
            EXPECT_EQ(rc, 1) << c.far;
        } else {
            EXPECT_EQ(rc, 0) << c.far;
            EXPECT_EQ(std::string(out), c.safe) << c.far;
            EXPECT_EQ(std::strchr(out, '/'), nullptr) << c.far;
        }
    }
}

}  // namespace
