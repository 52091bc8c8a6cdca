// talvero-book is built on the record format and the file replacement only:
// none of the program's screen, main loop, dialler or serial driver is in it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(Layering, TheBookToolLinksNoScreenMainLoopDiallerOrDriver) {
    std::string command = std::string("nm -C ") + TALVERO_BOOK_PROGRAM + " 2>/dev/null";
    FILE *nm = ::popen(command.c_str(), "r");
    ASSERT_NE(nm, nullptr);
    std::string symbols;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, nm)) > 0;) symbols.append(buf, n);
    ASSERT_EQ(::pclose(nm), 0) << "nm (binutils) failed";
    // What it is built on is there, so the listing is the real one.
    ASSERT_NE(symbols.find(" ReplaceByTempFile("), std::string::npos);
    ASSERT_NE(symbols.find(" CompareNames("), std::string::npos);
    for (const char *absent : {" talvero_main(", " ShowWorkingScreen(", " ShowMessage(", " ScrPrintf(", " ScrGets(",
                               " GetNextRecord(", " SaveRecord(", " DialPhone(", " ModemCommunicate(", " setport(",
                               " asynch_driver(", " Send_char(", " LoadSetup("})
        EXPECT_EQ(symbols.find(absent), std::string::npos) << absent;
}

}  // namespace
