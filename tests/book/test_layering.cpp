// talvero-book is built on the record store's library (the record format,
// the name order and the file replacement) and the stand-in's file services
// only: none of the program's screen, main loop, dialler or serial driver is
// in it, nor anything else of the system's own library.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string Output(const std::string &command) {
    FILE *pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    EXPECT_NE(pipe, nullptr) << command;
    if (!pipe) return {};
    std::string out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    EXPECT_EQ(::pclose(pipe), 0) << command << " (binutils) failed";
    return out;
}

// The names of the functions and objects a file defines.
std::set<std::string> Defined(const std::string &file) {
    std::set<std::string> names;
    std::istringstream lines(Output("nm --defined-only -P " + file));
    for (std::string name, type; lines >> name >> type;) {
        if (type == "T" || type == "D" || type == "B" || type == "R") names.insert(name);
        lines.ignore(1 << 20, '\n');
    }
    return names;
}

TEST(Layering, TheBookToolLinksNoScreenMainLoopDiallerOrDriver) {
    std::string symbols = Output(std::string("nm -C ") + TALVERO_BOOK_PROGRAM);
    // What it is built on is there, so the listing is the real one.
    ASSERT_NE(symbols.find(" ReplaceByTempFile("), std::string::npos);
    ASSERT_NE(symbols.find(" CompareNames("), std::string::npos);
    ASSERT_NE(symbols.find(" PlacedBefore("), std::string::npos);
    for (const char *absent : {" talvero_main(", " ShowWorkingScreen(", " ShowMessage(", " ScrPrintf(", " ScrGets(",
                               " GetNextRecord(", " SaveRecord(", " DialPhone(", " ModemCommunicate(", " setport(",
                               " asynch_driver(", " Send_char(", " LoadSetup("})
        EXPECT_EQ(symbols.find(absent), std::string::npos) << absent;
}

TEST(Layering, NothingOfTheSystemsOwnLibraryIsInTheBookTool) {
    std::set<std::string> system = Defined(TALVERO_SYSTEM_LIBRARY);
    std::set<std::string> store = Defined(TALVERO_STORE_LIBRARY);
    std::set<std::string> tool = Defined(TALVERO_BOOK_PROGRAM);
    ASSERT_GT(system.size(), 100u) << "the listing is the real one";
    ASSERT_TRUE(system.count("data_file_path") && tool.count("_Z12CompareNamesPKcS0_"));
    for (const std::string &name : store) EXPECT_EQ(system.count(name), 0u) << name << " is in both libraries";
    for (const std::string &name : system) EXPECT_EQ(tool.count(name), 0u) << name << " of the system is in talvero-book";
}

}  // namespace
