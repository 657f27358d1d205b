#pragma once
#include "app/data/Records.h"
#include "platform/core/Declarations.h"
#include "platform/ui/Task.h"
#include "platform/ui/WindowResource.h"

#include <QMessageBox>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The application's declarations on the in-memory driver, a second station over the same
// tables, and the helpers window tests of forms and browses share.
namespace qz::ui {
class Window;
}

namespace qz::test {

struct CustomerValues {
    const char* id;
    const char* first;
    const char* last;
    const char* address = "";
    const char* city = "";
};

// A declaration of the same table as the application's, with its own record buffer and file
// state: another station working on the same data.
class Station {
public:
    explicit Station(const FileDeclaration& file);
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    FileDeclaration decl;
    std::vector<uint8_t> buffer;
    app::CustomerRecord& customer() {
        return *reinterpret_cast<app::CustomerRecord*>(buffer.data());
    }
    app::WorkOrderRecord& workOrder() {
        return *reinterpret_cast<app::WorkOrderRecord*>(buffer.data());
    }
};

class AppFixture : public testing::Test {
protected:
    // The six Stormbay declarations on the in-memory driver, created empty.
    void SetUp() override;
    void TearDown() override;
    // The services every window test installs.
    void setUpServices();

    // Adds customers through another station.
    void addCustomers(const std::vector<CustomerValues>& customers);
    void addWorkOrder(const char* number, const char* customerId);
    // The stored customer with that id, read by another station; false when there is none.
    bool storedCustomer(const char* id, app::CustomerRecord& out);
    size_t storedCount(const char* table) const;

    // Starts a procedure with the request and notes when it has returned.
    void startProcedure(ui::Task<void> (*procedure)(), int request);
    bool procedureDone() const { return done_; }
    bool waitUntilDone();

    // The message box shown next: its caption and text, then the button pressed.
    struct Box {
        std::string caption;
        std::string text;
    };
    bool answer(QMessageBox::StandardButton button, Box* seen = nullptr);

    // The window of the resource once it is open and has settled; null when none opens.
    static ui::Window* shown(const ui::WindowResource& resource);
    // True once no window of the resource is open any more.
    static bool closed(const ui::WindowResource& resource);
    // Types the value into the control as a user does and lets the window react.
    static void type(ui::Window& window, int control, const char* value);
    // The records in one of the application's files now.
    static int32_t recordCount(FileDeclaration& file);

    int stops = 0; // times the application was asked to end

private:
    bool done_ = false;
};

// The application's own files in a fresh folder, served by the Stormbay driver; the calls to
// the files' drivers are counted. Other processes reach them through CustomerStation.
class FilesFixture : public AppFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs CustomerStation with the arguments in the folder; its exit status.
    int station(const std::string& arguments);
    static long customerReads();                    // next and previous on the customer file so far
    static long reads(const FileDeclaration& file); // next and previous on the file so far
    static long keyedGets(const FileDeclaration& file); // reads of a record by its key value

private:
    std::string home_;
    std::string folder_;
};

void setCustomer(app::CustomerRecord& record, const CustomerValues& values);
std::string text(const uint8_t* field, size_t width);
template <size_t N> std::string text(const uint8_t (&field)[N]) {
    return text(field, N);
}

} // namespace qz::test
