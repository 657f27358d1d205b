#include "app/browse/BrowseEngine.h"

#include "app/data/RecordCommands.h"
#include "app/data/RecordImage.h"
#include "app/data/UseCounts.h"
#include "app/procedures/CallWords.h"
#include "app/procedures/Placement.h"
#include "app/procedures/Procedures.h"
#include "platform/core/FileCommands.h"
#include "platform/ui/Program.h"
#include "platform/ui/Scheduler.h"
#include "platform/ui/Window.h"

namespace qz::app {
namespace {

constexpr int kInsert = 1;
constexpr int kChange = 2;
constexpr int kDelete = 3;
constexpr int kSelect = 4;
constexpr int kCompleted = 1;
constexpr int kCancelled = 2;

constexpr int kExtraKey = Qt::Key_F3;

// The browse procedure: its window, its event loop, the buttons and the hand-off to the form.
class BrowseProcedure {
public:
    // The order of the members matters: window_ is built from list_'s binding, so list_ must be
    // declared before it, and the list can be attached to the window only once both exist. The
    // definition is held by reference and must outlive the procedure.
    explicit BrowseProcedure(const BrowseDefinition& d)
        : d_(d), list_(d.page, d.locator, browse::List,
                       {browse::Insert, browse::Change, browse::Delete, browse::Select}),
          window_(d.window->resource(), {list_.binding()}) {
        list_.attach(window_);
    }

    ui::Task<void> run();

private:
    BrowsePage& page() { return list_.page(); }
    FileDeclaration& file() { return *d_.page.file; }
    void refreshWindow() {
        // The request counts for one refresh and is then cleared, so a later call does not ask for
        // it again.
        list_.refreshWindow(refreshRequested_);
        refreshRequested_ = false;
    }
    void firstTimeInitialisation();
    int requestOf(int control);
    void afterForm(int control, int row);
    void onOtherButton(int control, int row);

    const BrowseDefinition& d_;
    PagedList list_;
    bool refreshRequested_ = false;
    bool initialised_ = false;
    int localRequest_ = 0;
    int entryRequest_ = 0;
    int localResponse_ = kCancelled;
    std::string chosenPosition_; // the selected row's storage position
    ui::Window window_;
};

void BrowseProcedure::firstTimeInitialisation() {
    if (entryRequest_ != kSelect) {
        files::send(file(), "QUICKSCAN=on");
        files::send(file(), "QUICKSCAN=off");
        page().refreshPage();
        if (!page().empty()) list_.showPage(1);
    } else {
        // The caller left the record to open on in the buffer.
        page().locateBufferedRecord();
    }
    page().loadRowIntoBuffer(list_.highlighted());
    window_.post(ui::event::NewSelection, browse::List);
}

// Insert, Change and Delete before their update form: the request the form gets, 0 when the
// button calls no form.
int BrowseProcedure::requestOf(int control) {
    // A form that cannot be found by name counts as no form. The 0 sends the button on to
    // onOtherButton, which ignores Insert, Change and Delete.
    if (!d_.updateForm || !findProcedure(d_.updateForm)) return 0;
    switch (control) {
    case browse::Insert:
        // The clearing comes before primeInsert, which would otherwise lose the values it presets
        // for the new record.
        forgetCurrentRecord(file());
        clearRecord(file());
        if (d_.primeInsert) d_.primeInsert();
        return kInsert;
    case browse::Change:
        return page().empty() ? 0 : kChange;
    case browse::Delete:
        return page().empty() ? 0 : kDelete;
    default:
        return 0;
    }
}

// The page after the update form, built around what the form did to the record.
void BrowseProcedure::afterForm(int control, int row) {
    const bool done = localResponse_ == kCompleted;
    // validateRecord tests what the form left in the record buffer. A new or changed record that
    // falls outside the browse's range is not searched for, as the page could not show it.
    if (done && control == browse::Insert && page().validateRecord() == RecordStatus::InRange)
        page().locateRecord();
    if (done && control == browse::Change && page().validateRecord() == RecordStatus::InRange) {
        // A position different from the row's stored one means that the change moved the record
        // within this key, so the page is rebuilt around its new place. With the same position it
        // is enough to read the page again.
        if (files::keyPosition(file(), *d_.page.key) != page().position(row))
            page().locateRecord();
        else
            page().refreshPage();
    }
    if (done && control == browse::Delete) {
        // The row must go before the refresh, because refreshPage starts from the position of the
        // first row. If row 1 was deleted, the refresh now starts from the former row 2; if it was
        // the last row left, the page starts at the beginning of the range.
        page().removeRow(row);
        page().refreshPage();
    }
    localRequest_ = entryRequest_;
    window_.select(browse::List);
    refreshRequested_ = true;
    refreshWindow();
}

void BrowseProcedure::onOtherButton(int control, int row) {
    switch (control) {
    case browse::Select:
        localResponse_ = kCompleted;
        // The position is kept rather than the record, because the buffer can change before the
        // window has closed. A position that is not empty also tells run that a row was selected,
        // since localResponse_ may hold a form's answer.
        chosenPosition_ = page().position(row);
        window_.post(ui::event::CloseWindow);
        break;
    case browse::Close:
        localResponse_ = kCancelled;
        window_.post(ui::event::CloseWindow);
        break;
    case browse::Extra:
        if (Procedure procedure =
                d_.extra.procedure ? findProcedure(d_.extra.procedure) : nullptr) {
            // handOver finds the row's stored fields in the buffer; reloadRow then reads the
            // record from the file again before the procedure starts.
            page().loadRowIntoBuffer(row);
            if (d_.extra.handOver) d_.extra.handOver();
            page().reloadRow(row);
            // Unlike an update form, this procedure is not awaited: the window goes on handling
            // its events beside it.
            ui::start(procedure());
            localRequest_ = entryRequest_;
            refreshWindow();
        }
        break;
    default:
        break;
    }
}

ui::Task<void> BrowseProcedure::run() {
    // CallRequest is shared between procedures, so it is copied and cleared here before the first
    // wait; a procedure started later would otherwise take this browse's request for its own.
    localRequest_ = entryRequest_ = CallRequest;
    localResponse_ = kCancelled;
    CallRequest = 0;
    CallResponse = 0;
    for (FileDeclaration* f : d_.files) useFile(*f);
    window_.open();
    restorePlacement(window_, d_.placementSection);
    files::setKey(file(), *d_.page.key);
    const bool selecting = localRequest_ == kSelect;
    list_.setSelectMode(selecting);
    window_.setDisabled(browse::Select, !selecting);
    window_.setHidden(browse::Select, !selecting);
    if (selecting) window_.setDefaultButton(browse::Select);
    const bool extraAvailable = d_.extra.procedure && findProcedure(d_.extra.procedure);
    window_.setDisabled(browse::Extra, !extraAvailable);
    if (extraAvailable) window_.alert(browse::List, kExtraKey);

    while (auto ev = co_await window_.nextEvent()) {
        switch (ev.number) {
        case ui::event::OpenWindow:
        case ui::event::GainFocus:
            // Whichever of the two events comes first loads the page. A later GainFocus reads it
            // again, because another window may have changed the file in the meantime.
            if (initialised_ && ev.number == ui::event::GainFocus) {
                refreshRequested_ = true;
                refreshWindow();
                break;
            }
            if (!initialised_) {
                firstTimeInitialisation();
                refreshWindow();
                initialised_ = true;
            }
            window_.select(browse::List);
            break;
        case ui::event::Accepted: {
            if (ev.control == browse::List) break;
            const int row = list_.highlighted();
            // The page keeps just the columns and hidden fields of a row, so the whole record is
            // read from the file before a form or another button uses it. On an empty page this
            // does nothing.
            page().reloadRow(row);
            localRequest_ = requestOf(ev.control);
            if (localRequest_ == 0) {
                localRequest_ = entryRequest_;
                onOtherButton(ev.control, row);
                break;
            }
            // CallUpdate: the form runs on this procedure's thread, this window waiting.
            CallRequest = localRequest_;
            auto form = findProcedure(d_.updateForm)();
            co_await form;
            // The form's answer is copied at once, before another procedure can overwrite the
            // shared word.
            localResponse_ = CallResponse;
            afterForm(ev.control, row);
            break;
        }
        case ui::event::AlertKey:
            // The key is turned into a press of the extra button, so both take the same path
            // through Accepted. On an empty page the key goes to the list instead.
            if (ev.control == browse::List && ev.key == kExtraKey && !page().empty()) {
                window_.post(ui::event::Accepted, browse::Extra);
                break;
            }
            list_.onEvent(ev);
            break;
        default:
            list_.onEvent(ev);
            break;
        }
    }

    // While this window waited to close, another window on the file may have moved its current
    // record: the chosen one is read again, with no wait before the caller gets it.
    if (localResponse_ == kCompleted && !chosenPosition_.empty())
        files::getByKeyPosition(file(), *d_.page.key, chosenPosition_);
    // The files are left after the chosen record has been read again, since that read needs the
    // file open.
    for (FileDeclaration* f : d_.files) leaveFile(*f);
    savePlacement(window_, d_.placementSection);
    window_.close();
    // A form that gave no answer leaves 0 here, which the caller gets as cancelled.
    CallResponse = localResponse_ == 0 ? kCancelled : localResponse_;
}

} // namespace

// The procedure object lives in this coroutine's frame, so waiting for run here keeps its window
// and page alive until the browse is closed.
ui::Task<void> runBrowse(const BrowseDefinition& definition) {
    BrowseProcedure procedure(definition);
    auto run = procedure.run();
    co_await run;
}

} // namespace qz::app
