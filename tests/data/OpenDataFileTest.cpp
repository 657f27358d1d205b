#include "app/data/OpenDataFile.h"
#include "app/data/AppServices.h"
#include "app/data/Files.h"
#include "app/data/UseCounts.h"
#include "platform/core/ArgList.h"
#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz::app {
namespace {

constexpr const char* kReportedName = "/data/CUSTOMER.SBY";
constexpr int kDriverCode = -225;
constexpr const char* kDriverText = "Record out of range";

// A driver whose answers are scripted: each call other than OP_NAME takes the next error of
// the script (90 as a driver error with its own code and text) and is recorded.
struct ScriptedDriver {
    std::vector<int> errors;
    size_t next = 0;
    std::vector<uint16_t> ops;
    std::vector<uint16_t> openModes;
};
ScriptedDriver driver;

int32_t scriptedEntry(uint16_t op, FileDeclaration* file, const uint8_t* args) {
    if (op == OP_NAME) {
        rt::pushResult(kReportedName);
        return 0;
    }
    driver.ops.push_back(op);
    if (op == OP_OPEN) driver.openModes.push_back(ArgReader(args).word());
    if (op == OP_NEXT) file->record[0] = 'R'; // a record read into the buffer
    const int error = driver.next < driver.errors.size() ? driver.errors[driver.next++] : 0;
    if (error == err::DriverError)
        rt::setDriverError(kDriverCode, kDriverText);
    else if (error != err::None)
        rt::setError(error);
    if (error != err::None) rt::errorFile() = file;
    return 0;
}

// What the warning service was asked to show, with the error it would report.
struct Shown {
    int message;
    std::string file;
    int error;
    bool operator==(const Shown&) const = default;
};
std::vector<Shown> shown;
// Copied while the warning is being shown, since the runtime's error text may have changed by the
// time the test looks at it.
std::string shownErrorText;
int answerToInvalidKey = button::Yes;
int stops = 0;

int recordWarning(int message, std::string_view text1, std::string_view text2,
                  std::string_view text3, std::string_view text4) {
    EXPECT_TRUE(text2.empty() && text3.empty() && text4.empty());
    // The error code is read at the moment of the call, so a message shown after the error was
    // cleared or replaced would be recorded with the wrong number.
    shown.push_back({message, std::string(text1), rt::errorCode()});
    shownErrorText = rt::errorText();
    // Only message 2 is a question here; the other messages get Ok, whatever the case's answer is.
    return message == 2 ? answerToInvalidKey : button::Ok;
}

void recordStop() {
    ++stops;
}

class DataFileOpening : public ::testing::Test {
protected:
    void SetUp() override {
        driver = {};
        shown.clear();
        stops = 0;
        answerToInvalidKey = button::Yes;
        // The services are saved before the two replacements, so TearDown can put the whole set
        // back for tests that follow in the same process.
        saved_ = appServices();
        appServices().warning = recordWarning;
        appServices().stopApplication = recordStop;
    }
    void TearDown() override { appServices() = saved_; }

private:
    AppServices saved_;
};

struct OpenCase {
    const char* name;
    std::vector<int> errors; // the driver's answers, call by call
    bool createAllowed = true;
    bool noCreateOverride = false;
    int answer = button::Yes; // to message 2
    std::vector<uint16_t> ops;
    std::vector<Shown> messages;
    bool stopped = false;
    int result = 0;
};

// In the table, ops proves the order of the driver calls and messages the order of what was shown.
// For "rebuild fails" the open gets 46, message 2 is answered Yes, OP_BUILD_ALL gets 32, message 3
// shows it, the application is stopped and 32 is returned.
TEST_F(DataFileOpening, FollowsEveryPathOfTheOpenRules) {
    const std::string n = kReportedName;
    const OpenCase cases[] = {
        {"opens", {0}, true, false, button::Yes, {OP_OPEN}, {}, false, 0},
        {"already open", {52}, true, false, button::Yes, {OP_OPEN}, {}, false, 0},
        {"missing file created",
         {2, 0, 0},
         true,
         false,
         button::Yes,
         {OP_OPEN, OP_CREATE, OP_OPEN},
         {},
         false,
         0},
        {"create fails",
         {2, 5},
         true,
         false,
         button::Yes,
         {OP_OPEN, OP_CREATE},
         {{4, n, 5}},
         true,
         5},
        {"created file does not open",
         {2, 0, 36},
         true,
         false,
         button::Yes,
         {OP_OPEN, OP_CREATE, OP_OPEN},
         {{5, n, 36}},
         true,
         36},
        {"create not allowed", {2}, false, false, button::Yes, {OP_OPEN}, {{4, n, 2}}, true, 2},
        {"create overridden", {2}, true, true, button::Yes, {OP_OPEN}, {{30, n, 2}}, true, 2},
        {"keys rebuilt",
         {46, 0, 0},
         true,
         false,
         button::Yes,
         {OP_OPEN, OP_BUILD_ALL, OP_OPEN},
         {{2, n, 46}},
         false,
         0},
        {"rebuild fails",
         {46, 32},
         true,
         false,
         button::Yes,
         {OP_OPEN, OP_BUILD_ALL},
         {{2, n, 46}, {3, n, 32}},
         true,
         32},
        {"rebuilt file does not open",
         {46, 0, 36},
         true,
         false,
         button::Yes,
         {OP_OPEN, OP_BUILD_ALL, OP_OPEN},
         {{2, n, 46}, {30, n, 36}},
         true,
         36},
        {"rebuild declined", {46}, true, false, button::No, {OP_OPEN}, {{2, n, 46}}, true, 46},
        {"declaration mismatch", {47}, true, false, button::Yes, {OP_OPEN}, {{1, n, 47}}, true, 47},
        {"other error", {36}, true, false, button::Yes, {OP_OPEN}, {{30, n, 36}}, true, 36},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so each case has to clear the script, the messages
        // and the stop count itself.
        driver = {};
        driver.errors = c.errors;
        shown.clear();
        stops = 0;
        answerToInvalidKey = c.answer;
        // A local copy takes the scripted entry, which leaves the shared CustomerFile untouched.
        FileDeclaration file = CustomerFile;
        file.entry = scriptedEntry;

        EXPECT_EQ(OpenDataFile(file, c.createAllowed, c.noCreateOverride, kStandardAccess),
                  c.result);
        EXPECT_EQ(driver.ops, c.ops);
        // The expected vector is made as long as the recorded one, so this checks the mode of each
        // open however many there were; their number is checked through ops.
        EXPECT_EQ(driver.openModes, std::vector<uint16_t>(driver.openModes.size(), 0x42));
        EXPECT_EQ(shown, c.messages);
        EXPECT_EQ(stops, c.stopped ? 1 : 0);
    }
}

TEST_F(DataFileOpening, MessageKeepsTheDriversOwnError) {
    driver.errors = {err::DriverError};
    FileDeclaration file = CustomerFile;
    file.entry = scriptedEntry;
    EXPECT_EQ(OpenDataFile(file), err::DriverError);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], (Shown{30, kReportedName, err::DriverError}));
    EXPECT_EQ(shownErrorText, kDriverText);
    // Code, text and file must still be readable after OpenDataFile has returned, so nothing on
    // the way may clear the error.
    EXPECT_EQ(rt::driverErrorCode(), kDriverCode);
    EXPECT_EQ(rt::errorFile(), &file);
}

// The real declarations with the scripted driver in their entry, put back afterwards.
class SharedFileUse : public DataFileOpening {
protected:
    void SetUp() override {
        DataFileOpening::SetUp();
        savedCustomer_ = CustomerFile;
        savedMerge_ = MergeFile;
        CustomerFile.entry = scriptedEntry;
        MergeFile.entry = scriptedEntry;
    }
    // Undoes SetUp in reverse: first the declarations, then the services of the base fixture.
    void TearDown() override {
        CustomerFile = savedCustomer_;
        MergeFile = savedMerge_;
        DataFileOpening::TearDown();
    }

private:
    FileDeclaration savedCustomer_{};
    FileDeclaration savedMerge_{};
};

TEST_F(SharedFileUse, FirstUserOpensAndLastUserCloses) {
    // The use count belongs to the program and is not reset by the fixture; a test that left a use
    // behind would make this fail.
    ASSERT_EQ(useCount(CustomerFile), 0);
    useFile(CustomerFile);
    useFile(CustomerFile);
    EXPECT_EQ(useCount(CustomerFile), 2);
    EXPECT_EQ(driver.ops, std::vector<uint16_t>{OP_OPEN});
    leaveFile(CustomerFile);
    // The count went from 2 to 1 here, so no close may have been sent yet; the second leave brings
    // it to 0 and sends OP_CLOSE.
    EXPECT_EQ(driver.ops, std::vector<uint16_t>{OP_OPEN});
    leaveFile(CustomerFile);
    EXPECT_EQ(useCount(CustomerFile), 0);
    EXPECT_EQ(driver.ops, (std::vector<uint16_t>{OP_OPEN, OP_CLOSE}));
    EXPECT_EQ(driver.openModes, std::vector<uint16_t>{kStandardAccess});
    EXPECT_TRUE(shown.empty());
}

// The merge holds MRG alone only while it empties it (with its own open); its users share it.
TEST_F(SharedFileUse, MergeFileUsersShareIt) {
    useFile(MergeFile);
    leaveFile(MergeFile);
    EXPECT_EQ(driver.openModes, std::vector<uint16_t>{kStandardAccess});
    EXPECT_EQ(useCount(MergeFile), 0);
}

// Reading ahead at start-up touches only a file nobody has open, opens it read-only and never
// creates, rebuilds or reports; whatever the driver answers, the file is closed again if it
// opened, and the record buffer and the error state are those from before.
TEST_F(SharedFileUse, ReadAheadLeavesNoTrace) {
    struct Case {
        const char* name;
        int users;
        std::vector<int> errors;
        std::vector<uint16_t> ops;
    };
    const std::vector<uint16_t> read = {OP_OPEN, OP_SET_KEY, OP_NEXT, OP_NEXT, OP_NEXT, OP_CLOSE};
    const Case cases[] = {
        {"read", 0, {}, read},
        {"fewer records than asked",
         0,
         {0, 0, 0, err::NoRecord},
         {OP_OPEN, OP_SET_KEY, OP_NEXT, OP_NEXT, OP_CLOSE}},
        {"missing file", 0, {err::NotFound}, {OP_OPEN}},
        {"keys damaged", 0, {err::KeysNeedRebuild}, {OP_OPEN}},
        {"held by another station", 0, {err::AccessDenied}, {OP_OPEN}},
        {"in use here", 1, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < c.users; ++i) useFile(CustomerFile);
        driver = {};
        driver.errors = c.errors;
        CustomerFile.record[0] = 'B';
        rt::setError(err::NoRecord);
        rt::errorFile() = &WorkOrderFile;

        readAhead(CustomerFile, CUS_LASTNAMESORT, 3);
        EXPECT_EQ(driver.ops, c.ops);
        EXPECT_EQ(driver.openModes, std::vector<uint16_t>(driver.openModes.size(), 0x40));
        EXPECT_EQ(useCount(CustomerFile), c.users);
        EXPECT_EQ(CustomerFile.record[0], 'B');
        EXPECT_EQ(rt::errorCode(), err::NoRecord);
        EXPECT_EQ(rt::errorFile(), &WorkOrderFile);
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(stops, 0);
        for (int i = 0; i < c.users; ++i) leaveFile(CustomerFile);
    }
}

} // namespace
} // namespace qz::app
