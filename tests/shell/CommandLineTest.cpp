/*
 * Runs the command line parser over a table of argument lists and compares its status, its stderr
 * text and the parsed fields with the expected ones. An accepted line gives status 0 and a silent
 * stderr; a mistake gives 2 and the usage text.
 */
#include "app/shell/CommandLine.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using qz::app::CommandLine;
using qz::app::parseCommandLine;

namespace {

struct Case {
    std::vector<std::string> args;
    int status;
    std::string dataFolder;
    bool fromMenu;
};

// Qt's own one-dash options and their values pass through untouched.
const Case kCases[] = {
    {{}, 0, "", false},
    {{"--data", "/srv/shared data"}, 0, "/srv/shared data", false},
    {{"--from-menu"}, 0, "", true},
    {{"-platform", "offscreen", "--data", "d", "--from-menu"}, 0, "d", true},
    {{"--data", "a", "--data", "b"}, 0, "b", false},
    {{"--data"}, 2, "", false},
    {{"--dta", "d"}, 2, "", false},
    {{"--from-menu=yes"}, 2, "", false},
};

TEST(CommandLine, EachOptionOfTheTableAndEveryMistake) {
    for (const Case& c : kCases) {
        // The strings own the characters argv points to, so the list must be complete before the
        // pointers are taken: a later insertion could move them.
        std::vector<std::string> words{"joblynx"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        CommandLine line;
        testing::internal::CaptureStderr();
        const int status = parseCommandLine(static_cast<int>(argv.size()), argv.data(), line);
        const std::string said = testing::internal::GetCapturedStderr();
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(status, c.status);
        if (status != 0) {
            EXPECT_NE(said.find("usage: joblynx"), std::string::npos) << said;
            // After a mistake the fields of line are left unchecked.
            continue;
        }
        EXPECT_EQ(said, "");
        EXPECT_EQ(line.dataFolder, c.dataFolder);
        EXPECT_EQ(line.fromMenu, c.fromMenu);
    }
}

TEST(CommandLine, UsageNamesEveryOption) {
    const std::string usage = qz::app::commandLineUsage();
    // "--data DIR" is searched for with its placeholder, so the usage must show that the option
    // takes a value.
    for (const char* option : {"--data DIR", "--from-menu", "--help"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

} // namespace
