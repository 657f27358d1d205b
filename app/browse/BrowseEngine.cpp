#include "app/browse/BrowseEngine.h"

#include "app/data/RecordCommands.h"
#include "app/data/RecordImage.h"
#include "app/data/UseCounts.h"
#include "app/procedures/CallWords.h"
#include "app/procedures/Placement.h"
#include "app/procedures/Procedures.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"
#include "platform/ui/Binding.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Program.h"
#include "platform/ui/Scheduler.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace qz::app {
namespace {

constexpr int kInsert = 1;
constexpr int kChange = 2;
constexpr int kDelete = 3;
constexpr int kSelect = 4;
constexpr int kCompleted = 1;
constexpr int kCancelled = 2;

constexpr uint8_t kThumbTop = 0;
constexpr uint8_t kThumbMiddle = 50;
constexpr uint8_t kThumbBottom = 100;

struct BrowseRow {
    std::vector<std::string> cells;
    std::vector<uint8_t> fields; // the row fields, back to back
    std::string position;        // RowPosition: the record's storage position in the key
};

bool isBlank(std::string_view position) {
    return clip(position).empty();
}

class BrowseEngine : public ui::ListSource {
public:
    explicit BrowseEngine(const BrowseDefinition& d)
        : d_(d), file_(*d.file), key_(*d.key),
          window_(*d.window, {ui::bindList(browse::List, *this)}) {}

    int rowCount() const override { return int(page_.size()); }
    std::string cell(int row, int column) const override {
        const auto& cells = page_[size_t(row)].cells;
        return size_t(column) < cells.size() ? cells[size_t(column)] : std::string();
    }

    ui::Task<void> run();

private:
    // --- reading ---------------------------------------------------------------------------
    int pageSize() const { return window_.listVisibleRows(browse::List); }
    RecordStatus validateRecord() const {
        return d_.validate ? d_.validate() : RecordStatus::InRange;
    }
    void positionAtStart(bool forward) {
        if (d_.positionAtStart)
            d_.positionAtStart(forward);
        else
            files::setKey(file_, key_);
    }
    void resetAt(const std::string& position) { files::resetKey(file_, key_, position); }
    bool read(bool forward) {
        forward ? files::next(file_) : files::previous(file_);
        return rt::errorCode() == 0;
    }
    // Positions so that the next read in the direction is the record after the row.
    void stepBeyond(const BrowseRow& row, bool forward) {
        resetAt(row.position);
        read(forward);
    }
    void quickScan(bool on) { files::send(file_, on ? "QUICKSCAN=on" : "QUICKSCAN=off"); }

    BrowseRow buildRow();
    void loadRowIntoBuffer(int row);
    void fill(bool forward);
    void fillForward() { fill(true); }
    void fillBackward() { fill(false); }
    void refreshPage();
    void locateRecord();
    void refreshWindow();

    // --- the list ----------------------------------------------------------------------------
    int highlighted() const { return window_.listHighlighted(browse::List); }
    // Shows the page with the row highlighted (kept within the page).
    void showPage(int row) {
        window_.redisplay(browse::List);
        window_.listHighlight(browse::List, row);
    }
    void enableRows(bool on) {
        for (int c : {browse::List, browse::Change, browse::Delete}) window_.setDisabled(c, !on);
    }
    void postNewSelection() {
        if (selectionPosted_) return;
        selectionPosted_ = true;
        window_.post(ui::event::NewSelection, browse::List);
    }
    void clearLocator();
    void typeIntoLocator(char typed);
    void backspaceLocator();

    void onListEvent(int event);
    void onAlertKey();
    void scrollLine(bool down);
    void scrollPage(bool down);
    void scrollToEnd(bool bottom);

    // --- buttons -----------------------------------------------------------------------------
    void reloadHighlighted();
    int requestOf(int control);
    void afterForm(int control, int row);
    void afterUpdate();
    void onOtherButton(int control, int row);
    void firstTimeInitialisation();

    const BrowseDefinition& d_;
    FileDeclaration& file_;
    KeyDescriptor& key_;
    std::vector<BrowseRow> page_;
    int itemsToFill_ = 0;
    uint8_t thumb_ = kThumbTop;
    std::string locatorValue_;
    size_t locatorLength_ = 0;
    std::string rememberedPosition_;
    bool selectionPosted_ = false;
    bool pageWasEmpty_ = false;
    bool quickScanOn_ = false;
    bool refreshRequested_ = false;
    bool initialised_ = false;
    bool opened_ = false;
    int localRequest_ = 0;
    int entryRequest_ = 0;
    int localResponse_ = kCancelled;
    ui::Window window_;
};

BrowseRow BrowseEngine::buildRow() {
    BrowseRow row;
    d_.buildColumns(row.cells);
    for (const RowField& f : d_.rowFields)
        row.fields.insert(row.fields.end(), f.field, f.field + f.width);
    row.position = files::keyPosition(file_, key_);
    return row;
}

void BrowseEngine::loadRowIntoBuffer(int row) {
    if (row < 1 || row > rowCount()) return;
    const uint8_t* from = page_[size_t(row - 1)].fields.data();
    for (const RowField& f : d_.rowFields) {
        std::memcpy(f.field, from, f.width);
        from += f.width;
    }
}

// FillForward and FillBackward: up to ItemsToFill rows from the file's current position; a
// full page gives up its row at the far end for each new one.
void BrowseEngine::fill(bool forward) {
    if (itemsToFill_ > 1) {
        quickScan(true);
        quickScanOn_ = true;
    }
    const size_t size = size_t(pageSize());
    while (itemsToFill_ != 0) {
        if (!read(forward)) break;
        const RecordStatus status = validateRecord();
        if (status == RecordStatus::OutOfRange) {
            loadRowIntoBuffer(forward ? rowCount() : 1);
            break;
        }
        if (status == RecordStatus::Filtered) continue;
        if (page_.size() >= size) page_.erase(forward ? page_.begin() : page_.end() - 1);
        --itemsToFill_;
        BrowseRow row = buildRow();
        if (forward)
            page_.push_back(std::move(row));
        else
            page_.insert(page_.begin(), std::move(row));
    }
    if (quickScanOn_) {
        quickScan(false);
        quickScanOn_ = false;
    }
}

void BrowseEngine::refreshPage() {
    ui::WaitCursor wait;
    pageWasEmpty_ = page_.empty();
    if (pageWasEmpty_)
        positionAtStart(true);
    else
        resetAt(page_.front().position);
    page_.clear();
    itemsToFill_ = pageSize();
    thumb_ = kThumbMiddle;
    fillForward();
    if (!pageWasEmpty_ && itemsToFill_ != 0) {
        // The end of the file came first: the rest of the page lies before it.
        if (page_.empty())
            positionAtStart(false);
        else
            stepBeyond(page_.front(), false);
        thumb_ = kThumbBottom;
        fillBackward();
    }
    if (itemsToFill_ != 0) thumb_ = kThumbTop;
    const int row = std::min(std::max(highlighted(), 1), rowCount());
    if (page_.empty()) {
        clearRecord(file_);
        showPage(0);
        enableRows(false);
        return;
    }
    enableRows(true);
    showPage(row);
    loadRowIntoBuffer(row);
}

void BrowseEngine::locateRecord() {
    ui::WaitCursor wait;
    page_.clear();
    const std::string current = files::keyPosition(file_, key_);
    if (!isBlank(current))
        resetAt(current);
    else
        files::setKeyValue(file_, key_);
    rememberedPosition_.clear();
    while (read(true)) {
        const RecordStatus status = validateRecord();
        if (status == RecordStatus::Filtered) continue;
        if (status == RecordStatus::InRange) {
            rememberedPosition_ = files::keyPosition(file_, key_);
            resetAt(rememberedPosition_);
        }
        break;
    }
    itemsToFill_ = pageSize();
    thumb_ = kThumbMiddle;
    fillForward();
    if (itemsToFill_ != 0) {
        thumb_ = kThumbBottom;
        if (page_.empty())
            positionAtStart(false);
        else
            stepBeyond(page_.front(), false);
        fillBackward();
        if (itemsToFill_ != 0) thumb_ = kThumbTop;
    }
    if (page_.empty()) {
        clearRecord(file_);
        showPage(0);
        enableRows(false);
        return;
    }
    enableRows(true);
    int row = isBlank(rememberedPosition_) ? rowCount()
                                           : std::min(std::max(highlighted(), 1), rowCount());
    for (int r = 1; r <= rowCount() && !isBlank(rememberedPosition_); ++r)
        if (page_[size_t(r - 1)].position == rememberedPosition_) {
            row = r;
            break;
        }
    showPage(row);
    loadRowIntoBuffer(row);
}

void BrowseEngine::refreshWindow() {
    const int focus = window_.focusedControl();
    bool rebuild = refreshRequested_ || page_.empty();
    if (!rebuild) {
        loadRowIntoBuffer(highlighted());
        if (validateRecord() != RecordStatus::InRange) {
            page_.clear();
            rebuild = true;
        }
    }
    if (rebuild) {
        quickScan(true);
        quickScan(false);
        refreshPage();
    }
    window_.setListThumb(browse::List, thumb_);
    window_.redisplay();
    refreshRequested_ = false;
    if (focus && window_.focusedControl() != focus) window_.select(focus);
}

// --- the locator -----------------------------------------------------------------------------

void BrowseEngine::clearLocator() {
    if (d_.locator.kind != LocatorDef::Kind::Incremental) return;
    locatorValue_.clear();
    locatorLength_ = 0;
    storeField(d_.locator.field, d_.locator.width, locatorValue_);
}

void BrowseEngine::typeIntoLocator(char typed) {
    const LocatorDef& loc = d_.locator;
    if (loc.kind == LocatorDef::Kind::SingleCharacter) {
        if (loc.numeric) {
            const int32_t code = uint8_t(typed);
            std::memcpy(loc.field, &code, sizeof code);
        } else {
            storeField(loc.field, loc.width, std::string(1, typed));
        }
    } else {
        // Characters beyond the field's width are dropped and not counted.
        if (locatorLength_ >= loc.width) return;
        locatorValue_ = locatorValue_.substr(0, locatorLength_) + typed;
        ++locatorLength_;
        storeField(loc.field, loc.width, locatorValue_);
    }
    forgetCurrentRecord(file_);
    locateRecord();
}

void BrowseEngine::backspaceLocator() {
    if (locatorLength_ == 0) return;
    --locatorLength_;
    locatorValue_.resize(locatorLength_);
    storeField(d_.locator.field, d_.locator.width, locatorValue_);
    forgetCurrentRecord(file_);
    locateRecord();
}

// --- list events -----------------------------------------------------------------------------

void BrowseEngine::scrollLine(bool down) {
    const int row = highlighted();
    if (down ? row < rowCount() : row > 1) {
        window_.listHighlight(browse::List, down ? row + 1 : row - 1);
    } else {
        stepBeyond(down ? page_.back() : page_.front(), down);
        itemsToFill_ = 1;
        fill(down);
        thumb_ = itemsToFill_ == 0 ? kThumbMiddle : (down ? kThumbBottom : kThumbTop);
        showPage(row);
    }
    postNewSelection();
    clearLocator();
}

void BrowseEngine::scrollPage(bool down) {
    int row = highlighted();
    stepBeyond(down ? page_.back() : page_.front(), down);
    itemsToFill_ = pageSize();
    fill(down);
    if (itemsToFill_ == 0) {
        thumb_ = kThumbMiddle;
    } else {
        row = down ? std::min(row + itemsToFill_, rowCount()) : std::max(row - itemsToFill_, 1);
        thumb_ = down ? kThumbBottom : kThumbTop;
    }
    showPage(row);
    clearLocator();
    postNewSelection();
}

void BrowseEngine::scrollToEnd(bool bottom) {
    page_.clear();
    if (bottom) {
        ui::WaitCursor wait;
        positionAtStart(false);
        itemsToFill_ = pageSize();
        fillBackward();
        showPage(rowCount());
        thumb_ = itemsToFill_ == 0 ? kThumbBottom : kThumbTop;
    } else {
        refreshPage();
        showPage(1);
        thumb_ = kThumbTop;
    }
    clearLocator();
    postNewSelection();
}

void BrowseEngine::onListEvent(int event) {
    if (event == ui::event::NewSelection) {
        selectionPosted_ = false;
        if (!page_.empty()) {
            loadRowIntoBuffer(highlighted());
            refreshWindow();
        }
        return;
    }
    if (page_.empty()) return;
    switch (event) {
    case ui::event::ScrollUp:
    case ui::event::ScrollDown:
        scrollLine(event == ui::event::ScrollDown);
        break;
    case ui::event::PageUp:
    case ui::event::PageDown:
        scrollPage(event == ui::event::PageDown);
        break;
    case ui::event::ScrollTop:
    case ui::event::ScrollBottom:
        scrollToEnd(event == ui::event::ScrollBottom);
        break;
    case ui::event::ScrollDrag: {
        const int thumb = window_.listThumb(browse::List);
        if (thumb <= 1) window_.post(ui::event::ScrollTop, browse::List);
        if (thumb == 100) window_.post(ui::event::ScrollBottom, browse::List);
        break;
    }
    case ui::event::AlertKey:
        onAlertKey();
        break;
    default:
        break;
    }
}

void BrowseEngine::onAlertKey() {
    const int key = window_.lastKey();
    const std::string typed = window_.lastKeyText();
    switch (key) {
    case ui::key::MouseLeft2:
        if (entryRequest_ == kSelect) {
            window_.post(ui::event::Accepted, browse::Select);
        } else {
            window_.post(ui::event::Accepted, browse::Change);
            loadRowIntoBuffer(highlighted());
        }
        break;
    case ui::key::Insert:
        window_.post(ui::event::Accepted, browse::Insert);
        break;
    case ui::key::Delete:
        window_.post(ui::event::Accepted, browse::Delete);
        break;
    case ui::key::CtrlEnter:
        window_.post(ui::event::Accepted, browse::Change);
        break;
    case ui::key::Backspace:
        if (d_.locator.kind == LocatorDef::Kind::Incremental) backspaceLocator();
        break;
    default:
        if (key == ui::key::Space && d_.locator.kind == LocatorDef::Kind::Incremental)
            typeIntoLocator(' ');
        else if (!typed.empty() && typed[0] != ' ' && d_.locator.kind != LocatorDef::Kind::None)
            typeIntoLocator(typed[0]);
        break;
    }
    postNewSelection();
}

// --- buttons ---------------------------------------------------------------------------------

void BrowseEngine::reloadHighlighted() {
    const int row = highlighted();
    if (row < 1 || row > rowCount()) return;
    files::getByKeyPosition(file_, key_, page_[size_t(row - 1)].position);
}

void BrowseEngine::afterUpdate() {
    localRequest_ = entryRequest_;
    window_.select(browse::List);
    refreshRequested_ = true;
    refreshWindow();
}

// Insert, Change and Delete before their update form: the request the form gets, 0 when the
// button calls no form.
int BrowseEngine::requestOf(int control) {
    switch (control) {
    case browse::Insert:
        forgetCurrentRecord(file_);
        clearRecord(file_);
        if (d_.primeInsert) d_.primeInsert();
        return kInsert;
    case browse::Change:
        return page_.empty() ? 0 : kChange;
    case browse::Delete:
        return page_.empty() ? 0 : kDelete;
    default:
        return 0;
    }
}

// The page after the update form, built around what the form did to the record.
void BrowseEngine::afterForm(int control, int row) {
    if (localResponse_ == kCompleted && control == browse::Insert &&
        validateRecord() == RecordStatus::InRange)
        locateRecord();
    if (localResponse_ == kCompleted && control == browse::Change &&
        validateRecord() == RecordStatus::InRange) {
        if (files::keyPosition(file_, key_) != page_[size_t(row - 1)].position)
            locateRecord();
        else
            refreshPage();
    }
    if (localResponse_ == kCompleted && control == browse::Delete) {
        page_.erase(page_.begin() + (row - 1));
        refreshPage();
    }
    afterUpdate();
}

void BrowseEngine::onOtherButton(int control, int row) {
    switch (control) {
    case browse::Select:
        localResponse_ = kCompleted;
        window_.post(ui::event::CloseWindow);
        break;
    case browse::Close:
        localResponse_ = kCancelled;
        window_.post(ui::event::CloseWindow);
        break;
    case browse::Extra:
        if (Procedure procedure =
                d_.extra.procedure ? findProcedure(d_.extra.procedure) : nullptr) {
            loadRowIntoBuffer(row);
            if (d_.extra.handOver) d_.extra.handOver();
            reloadHighlighted();
            ui::start(procedure());
            localRequest_ = entryRequest_;
            refreshWindow();
        }
        break;
    default:
        break;
    }
}

void BrowseEngine::firstTimeInitialisation() {
    if (entryRequest_ != kSelect) {
        quickScan(true);
        quickScan(false);
        refreshPage();
        if (!page_.empty()) showPage(1);
    } else {
        files::setKeyValue(file_, key_);
        locateRecord();
    }
    loadRowIntoBuffer(highlighted());
    postNewSelection();
}

ui::Task<void> BrowseEngine::run() {
    localRequest_ = entryRequest_ = CallRequest;
    localResponse_ = kCancelled;
    CallRequest = 0;
    CallResponse = 0;
    for (FileDeclaration* f : d_.files) useFile(*f);
    window_.open();
    opened_ = true;
    restorePlacement(window_, d_.placementSection);
    positionAtStart(true);
    for (int key : d_.alertKeys) window_.alert(browse::List, key);
    const bool selecting = localRequest_ == kSelect;
    window_.setDisabled(browse::Select, !selecting);
    window_.setHidden(browse::Select, !selecting);
    if (selecting) window_.setDefaultButton(browse::Select);
    const bool extraAvailable = d_.extra.procedure && findProcedure(d_.extra.procedure);
    window_.setDisabled(browse::Extra, !extraAvailable);

    while (auto ev = co_await window_.nextEvent()) {
        switch (ev.number) {
        case ui::event::OpenWindow:
        case ui::event::GainFocus:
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
            const int row = highlighted();
            reloadHighlighted();
            localRequest_ = requestOf(ev.control);
            if (localRequest_ == 0) {
                localRequest_ = entryRequest_;
                onOtherButton(ev.control, row);
                break;
            }
            // CallUpdate: the form runs on this procedure's thread, this window waiting.
            CallRequest = localRequest_;
            auto form = d_.updateForm();
            co_await form;
            localResponse_ = CallResponse;
            afterForm(ev.control, row);
            break;
        }
        default:
            if (ev.control == browse::List) onListEvent(ev.number);
            break;
        }
    }

    for (FileDeclaration* f : d_.files) leaveFile(*f);
    if (opened_) {
        savePlacement(window_, d_.placementSection);
        window_.close();
    }
    CallResponse = localResponse_ == 0 ? kCancelled : localResponse_;
}

} // namespace

ui::Task<void> runBrowse(const BrowseDefinition& definition) {
    BrowseEngine engine(definition);
    auto run = engine.run();
    co_await run;
}

} // namespace qz::app
