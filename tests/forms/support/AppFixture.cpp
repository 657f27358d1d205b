/*
 * Runs the application's forms under test, on tables in memory or on real files in a temporary
 * folder, and gives tests ways to prepare data, act as a user and look at the result. A set-up
 * puts a driver entry into the shared declarations and then installs the services; a test starts a
 * procedure, answers its windows and waits for its end. Stations are made from these declarations,
 * so they must come after the set-up to get the same driver. The tear-down lets running threads
 * finish before it takes the services away.
 */
#include "tests/forms/support/AppFixture.h"

#include "app/data/AppServices.h"
#include "app/data/Files.h"
#include "app/data/UseCounts.h"
#include "app/forms/FormProcedures.h"
#include "app/forms/ShowWarning.h"
#include "app/procedures/CallWords.h"
#include "app/procedures/ThreadRecords.h"
#include "platform/core/FileCommands.h"
#include "platform/core/FileIo.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"
#include "platform/ui/Scheduler.h"
#include "platform/ui/Window.h"
#include "tests/forms/support/MemoryDriver.h"
#include "tests/ui/UiTestSupport.h"

#include "drivers/stormbay/Stormbay.h"
#include "platform/core/Operations.h"

#include <QAbstractButton>
#include <cstring>
#include <filesystem>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace qz::test {
namespace {

FileDeclaration* const kStormbayFiles[] = {&app::CustomerFile,           &app::EmployeeFile,
                                           &app::WorkOrderFile,          &app::WorkDetailFile,
                                           &app::WorkRecommendationFile, &app::ProcedureFile};

// The fixture whose test is running. The stop callback has no captures and finds its counter
// through this pointer.
AppFixture* running = nullptr;

// The task stays in a local so that it lives until the awaited procedure has returned; only then
// is the flag set. The flag belongs to the fixture, which must outlive this coroutine.
ui::Task<void> runAndNote(ui::Task<void> (*procedure)(), bool* done) {
    auto run = procedure();
    co_await run;
    *done = true;
}

} // namespace

Station::Station(const FileDeclaration& file) : decl(file), buffer(file.recordLength, ' ') {
    decl.record = buffer.data();
    // The copied declaration still carries the application's driver state. Clearing it before the
    // open gives this station its own position and current record.
    decl.driverFile = nullptr;
    files::open(decl, access::ReadWrite | access::DenyNone);
}

Station::~Station() {
    files::close(decl);
}

void setCustomer(app::CustomerRecord& r, const CustomerValues& v) {
    // A station's buffer starts as blanks, so a four-byte number in it would read 0x20202020.
    // Zeroing first gives numbers not set below the value 0 and removes what an earlier customer
    // left.
    std::memset(&r, 0, sizeof r);
    storeField(r.CUSTOMER_ID, sizeof r.CUSTOMER_ID, v.id);
    storeField(r.FIRSTNAME, sizeof r.FIRSTNAME, v.first);
    storeField(r.LASTNAME, sizeof r.LASTNAME, v.last);
    storeField(r.ADDRESS_1, sizeof r.ADDRESS_1, v.address);
    storeField(r.ADDRESS_2, sizeof r.ADDRESS_2, "");
    storeField(r.CITY, sizeof r.CITY, v.city);
    storeField(r.STATE, sizeof r.STATE, "");
    storeField(r.ZIP, sizeof r.ZIP, "");
    storeField(r.HOME_PHONE, sizeof r.HOME_PHONE, "");
    storeField(r.WORK_PHONE, sizeof r.WORK_PHONE, "");
    storeField(r.COUNTY, sizeof r.COUNTY, "");
    storeField(r.ENTEREDBY, sizeof r.ENTEREDBY, "");
    storeField(r.SOURCE, sizeof r.SOURCE, "");
}

std::string text(const uint8_t* field, size_t width) {
    return fieldText(field, width);
}

void AppFixture::SetUp() {
    resetMemoryWorld();
    for (FileDeclaration* f : kStormbayFiles) {
        // The entry must be in place before the create, which goes through it. Stations copy it
        // along with the declaration.
        f->entry = &MEMORYDRIVER;
        files::create(*f);
    }
    setUpServices();
}

void AppFixture::setUpServices() {
    running = this;
    app::appServices().stopApplication = [] { ++running->stops; };
    app::installWarningService();
    app::registerForms();
    app::giveEachThreadItsOwnRecords();
}

void AppFixture::TearDown() {
    // Threads may still use the services and the running pointer, so they must end first. If they
    // don't, the assertion returns here and leaves both in place.
    ASSERT_TRUE(uitest::pumpUntil([] { return ui::liveThreads() == 0; }));
    // A count other than 0 means that some procedure used a file without leaving it.
    for (FileDeclaration* f : kStormbayFiles) EXPECT_EQ(app::useCount(*f), 0);
    app::appServices() = {};
    running = nullptr;
}

void AppFixture::addCustomers(const std::vector<CustomerValues>& customers) {
    Station other(app::CustomerFile);
    for (const CustomerValues& c : customers) {
        setCustomer(other.customer(), c);
        files::add(other.decl);
        // The first failed add ends the helper and names the customer's id; the later ones are not
        // added.
        ASSERT_EQ(rt::errorCode(), 0) << c.id;
    }
}

void AppFixture::addWorkOrder(const char* number, const char* customerId) {
    Station other(app::WorkOrderFile);
    app::WorkOrderRecord& w = other.workOrder();
    std::memset(&w, 0, sizeof w);
    storeField(w.WO_NUMBER, sizeof w.WO_NUMBER, number);
    storeField(w.CUSTOMERID, sizeof w.CUSTOMERID, customerId);
    storeField(w.TECHNICIAN, sizeof w.TECHNICIAN, "");
    storeField(w.JOBCODE, sizeof w.JOBCODE, "");
    storeField(w.STATUS, sizeof w.STATUS, "Open");
    files::add(other.decl);
    ASSERT_EQ(rt::errorCode(), 0);
}

bool AppFixture::storedCustomer(const char* id, app::CustomerRecord& out) {
    Station other(app::CustomerFile);
    // The key goes into the station's own buffer, so the application's record stays as it is. The
    // out record is written only when the read succeeds.
    storeField(other.customer().CUSTOMER_ID, sizeof out.CUSTOMER_ID, id);
    files::get(other.decl, app::CUS_CUSTIDSORT);
    if (rt::errorCode() != 0) return false;
    out = other.customer();
    return true;
}

size_t AppFixture::storedCount(const char* table) const {
    // A name with no table gives 0, and the subscript leaves an empty table under that name.
    return memoryWorld().tables[table].records.size();
}

void AppFixture::startProcedure(ui::Task<void> (*procedure)(), int request) {
    // The flag and the request are set before the start, so a procedure that runs at once finds
    // its request and its finish is not overwritten.
    done_ = false;
    app::CallRequest = request;
    ui::start(runAndNote(procedure, &done_));
}

bool AppFixture::waitUntilDone() {
    return uitest::pumpUntil([this] { return done_; });
}

ui::Window* AppFixture::shown(const ui::WindowResource& resource) {
    const char* name = resource.name;
    if (!uitest::pumpUntil([name] { return ui::findOpenWindow(name) != nullptr; })) return nullptr;
    uitest::settle();
    // Looked up again because settling runs events that may close the window; the result can
    // therefore be null here too.
    return ui::findOpenWindow(name);
}

bool AppFixture::closed(const ui::WindowResource& resource) {
    const char* name = resource.name;
    return uitest::pumpUntil([name] { return ui::findOpenWindow(name) == nullptr; });
}

void AppFixture::type(ui::Window& window, int control, const char* value) {
    uitest::typeInto(window.widget(control), QString::fromLatin1(value));
    uitest::settle();
}

int32_t AppFixture::recordCount(FileDeclaration& file) {
    app::useFile(file);
    const int32_t n = files::records(file);
    app::leaveFile(file);
    return n;
}

bool AppFixture::answer(QMessageBox::StandardButton button, Box* seen) {
    if (!uitest::pumpUntil([] { return uitest::shownMessageBox() != nullptr; })) return false;
    QMessageBox* box = uitest::shownMessageBox();
    // Copied before the click, which can close the box. The caller gets the texts even when the
    // wanted button is missing and the answer is false.
    if (seen) *seen = {box->windowTitle().toStdString(), box->text().toStdString()};
    QAbstractButton* b = box->button(button);
    if (!b) return false;
    b->click();
    return true;
}

namespace {

// Driver calls of the application's declarations, by file and operation.
std::map<const FileDeclaration*, std::map<uint16_t, long>> driverCalls;

// Counts the call before passing it on, so failed calls count too. The declaration's address is
// the key: a station's copy is counted apart from the application's own declaration.
int32_t countingStormbay(uint16_t op, FileDeclaration* file, const uint8_t* args) {
    ++driverCalls[file][op];
    return STORMBAY(op, file, args);
}

} // namespace

void FilesFixture::SetUp() {
    char made[] = "/tmp/qzfilesXXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    folder_ = made;
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    home_ = here;
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    driverCalls.clear();
    for (FileDeclaration* f : kStormbayFiles) f->entry = &countingStormbay;
    // The base set-up is not called, since it would put the in-memory driver into the
    // declarations.
    setUpServices();
}

void FilesFixture::TearDown() {
    // The base goes first so that no thread is still using a file when the entries change and the
    // folder is removed.
    AppFixture::TearDown();
    for (FileDeclaration* f : kStormbayFiles) f->entry = &STORMBAY;
    ASSERT_EQ(chdir(home_.c_str()), 0);
    std::filesystem::remove_all(folder_);
}

int FilesFixture::station(const std::string& arguments) {
    const std::string command = std::string(QZ_CUSTOMER_STATION) + " " + arguments;
    // The shell splits the arguments, so a value with a blank needs quotes. The result is a wait
    // status, not an exit code: a process ended by a signal gives -1.
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

long FilesFixture::customerReads() {
    return reads(app::CustomerFile);
}

long FilesFixture::reads(const FileDeclaration& file) {
    return driverCalls[&file][OP_NEXT] + driverCalls[&file][OP_PREVIOUS];
}

long FilesFixture::keyedGets(const FileDeclaration& file) {
    return driverCalls[&file][OP_GET_BY_KEY];
}

} // namespace qz::test
