/*
 * Runs the built program as a separate process and checks its exit status, its error output and
 * the data files it leaves. The fixture seeds and reads those files from the test process; its
 * progress observer cannot see into the other process, so progress is checked in the text on
 * stderr.
 */
#include "tests/batch/BatchFixture.h"

#include "app/data/Records.h"
#include "platform/core/Text.h"

#include <QProcess>
#include <filesystem>

using namespace qz;
using namespace qz::test;

namespace {

// A status of -1 stands for a program that crashed or did not end in time.
struct Ran {
    int status;
    std::string err;
};

// The program itself, as a script runs it, in the test's data folder.
Ran runJoblynx(const QStringList& arguments) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these two variables the program cannot inherit the display or the Qt platform that
    // the test run itself uses.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(JOBLYNX_BINARY), arguments);
    if (!program.waitForFinished(60000)) return {-1, "did not end"};
    // exitCode() means something only after a normal exit, so a crash is turned into -1.
    return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
            program.readAllStandardError().toStdString()};
}

class BatchCommandLineTest : public BatchFixture {};

TEST_F(BatchCommandLineTest, BatchCloseRunsWithoutADisplayAndShowsItsProgressOnStderr) {
    std::vector<Order> orders;
    // Even numbers owe nothing and get completed; odd ones owe 5 and stay Open.
    for (int i = 0; i < 100; ++i) orders.push_back({number(i), "Open", i % 2 ? 5.0 : 0.0});
    addWorkOrders(orders);
    const Ran ran = runJoblynx({"--batch-close"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    for (const char* line : {"0.0% Completed\n", "\n  1.0% Completed\n", "\n100.0% Completed\n",
                             "\nProcess Completed\n"})
        EXPECT_NE(ran.err.find(line), std::string::npos) << line << " in " << ran.err;
    const std::vector<Order> stored = storedWorkOrders();
    ASSERT_EQ(stored.size(), 100u);
    for (size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(stored[i].status, i % 2 ? "Open" : "Completed") << i;
}

TEST_F(BatchCommandLineTest, BatchCloseInAnotherDataFolderAndOnNoWorkOrdersAtAll) {
    std::filesystem::create_directory("elsewhere");
    const Ran ran = runJoblynx({"--data", "elsewhere", "--batch-close"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(std::filesystem::exists("elsewhere/WORKORDR.SBY"));
    // A run without work orders succeeds and creates the file, but does not report a completed
    // process.
    EXPECT_EQ(ran.err.find("Process Completed"), std::string::npos) << ran.err;
}

TEST_F(BatchCommandLineTest, AWorkOrderFileThatCannotBeOpenedEndsWithItsErrorAndAFailure) {
    // A directory in the file's place makes the open fail whatever rights the test runs with.
    std::filesystem::create_directory("WORKORDR.SBY");
    const Ran ran = runJoblynx({"--batch-close"});
    EXPECT_NE(ran.status, 0);
    EXPECT_NE(ran.err.find("File (WORKORDR) could not be opened.  Error: "), std::string::npos)
        << ran.err;
}

TEST_F(BatchCommandLineTest, MergeWritesEveryCustomerWithoutADisplay) {
    addCustomers({{"C1", "Adams"}, {"C2", "Baker"}, {"C3", "Clark"}});
    const Ran ran = runJoblynx({"--merge"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.err.find("\n100.0% Completed\nProcess Completed\n"), std::string::npos)
        << ran.err;
    EXPECT_EQ(mergeRows().size(), 3u);
    // "Baker" alone lies between "B" and "Bz". The single row also shows that the three rows of
    // the run before were replaced.
    const Ran named = runJoblynx({"--merge", "--name-start", "B", "--name-end", "Bz"});
    ASSERT_EQ(named.status, 0) << named.err;
    const std::vector<app::MergeRecord> rows = mergeRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(fieldText(rows[0].LNAME, sizeof rows[0].LNAME), "Baker");
    // Status 2 answers a command line that is refused: an unknown status value here, a name range
    // given to the batch close below.
    EXPECT_EQ(runJoblynx({"--merge", "--status", "Closed"}).status, 2);
    EXPECT_EQ(runJoblynx({"--batch-close", "--name-start", "B"}).status, 2);
}

} // namespace
