/*
 * Connects a BrowsePage to a list control: the page holds the rows, and this class tells it the
 * list's size and highlight and turns window events into page moves. Scrolling and typing end in
 * one posted NewSelection, whose handler loads the highlighted row into the record buffer and
 * refreshes the window. Typed characters build a locator value that is stored in the key field and
 * searched for. attach must run before any event or refresh, since those use the window without a
 * check.
 */
#include "app/browse/PagedList.h"

#include "app/data/RecordCommands.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Text.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qz::app {

// The page gets *this while the list is still being built and keeps it as a reference. It also
// keeps the source by reference, so the source must outlive the list.
PagedList::PagedList(const PageSource& source, const LocatorDef& locator, int listControl,
                     ListButtons buttons)
    : page_(source, *this), locator_(locator), list_(listControl), buttons_(buttons) {}

void PagedList::attach(ui::Window& window) {
    window_ = &window;
    for (int key : {ui::key::MouseLeft2, ui::key::Insert, ui::key::Delete, ui::key::CtrlEnter})
        window.alert(list_, key);
    if (locator_.kind == LocatorDef::Kind::Incremental) {
        window.alert(list_, ui::key::Backspace);
        window.alert(list_, ui::key::Space);
    }
    if (locator_.kind != LocatorDef::Kind::None) window.alert(list_, ui::key::AnyCharacter);
}

std::string PagedList::cell(int row, int column) const {
    // The list control counts rows from 0, the page from 1.
    return page_.cell(row + 1, column);
}

int PagedList::pageSize() const {
    // Before attach there is no window to ask; one row and no highlight stand in for the answers.
    return window_ ? window_->listVisibleRows(list_) : 1;
}

int PagedList::highlighted() const {
    return window_ ? window_->listHighlighted(list_) : 0;
}

void PagedList::showPage(int row) {
    window_->redisplay(list_);
    window_->listHighlight(list_, row);
    const bool rows = !page_.empty();
    // A control number of 0 marks a button this list does not have. Insert is not in the loop, so
    // an empty page leaves it as it was.
    for (int c : {list_, buttons_.change, buttons_.erase})
        if (c) window_->setDisabled(c, !rows);
}

void PagedList::postNewSelection() {
    // One pending event is enough, however many steps ask for it: the handler works on the
    // highlight as it is when it runs. onEvent clears the flag on arrival.
    if (selectionPosted_) return;
    selectionPosted_ = true;
    window_->post(ui::event::NewSelection, list_);
}

void PagedList::refreshWindow(bool rebuild) {
    const int focus = window_->focusedControl();
    if (!rebuild && !page_.empty()) {
        page_.loadRowIntoBuffer(highlighted());
        // The highlighted record no longer belongs to the range. Clearing the page first makes
        // refreshPage begin at the start of the range instead of at row 1's old position.
        if (page_.validateRecord() != RecordStatus::InRange) {
            page_.clear();
            rebuild = true;
        }
    }
    if (rebuild || page_.empty()) {
        files::send(page_.file(), "QUICKSCAN=on");
        files::send(page_.file(), "QUICKSCAN=off");
        page_.refreshPage();
    }
    window_->setListThumb(list_, page_.thumb());
    window_->redisplay();
    // Puts the focus back if the redisplay moved it; 0 means no control had it.
    if (focus && window_->focusedControl() != focus) window_->select(focus);
}

// --- the locator -----------------------------------------------------------------------------

std::string zeroPadDigits(std::string_view typed, size_t width) {
    // The empty check is needed because all_of is true for an empty range. With width 7, "123"
    // becomes "0000123", while "12A" and text that already fills the width come back unchanged.
    const bool digits = !typed.empty() && std::all_of(typed.begin(), typed.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
    if (!digits || typed.size() >= width) return std::string(typed);
    return std::string(width - typed.size(), '0') + std::string(typed);
}

void PagedList::storeLocator() {
    // The shape changes only what goes into the field; locatorValue_ stays as typed. Otherwise
    // padding would get between one typed digit and the next.
    storeField(locator_.field, locator_.width,
               locator_.shape ? locator_.shape(locatorValue_, locator_.width) : locatorValue_);
}

void PagedList::clearLocator() {
    // After scrolling, the typed text no longer describes the highlight. The emptied key field is
    // filled again when NewSelection loads the highlighted row.
    if (locator_.kind != LocatorDef::Kind::Incremental) return;
    locatorValue_.clear();
    locatorLength_ = 0;
    storeLocator();
}

void PagedList::typeIntoLocator(char typed) {
    if (locator_.kind == LocatorDef::Kind::SingleCharacter) {
        if (locator_.numeric) {
            // A numeric locator searches by character code, so 'A' is stored as 65. Going through
            // uint8_t keeps the code within 0 to 255 where char is signed. The field must have
            // room for four bytes.
            const int32_t code = uint8_t(typed);
            std::memcpy(locator_.field, &code, sizeof code);
        } else {
            storeField(locator_.field, locator_.width, std::string(1, typed));
        }
    } else {
        // Characters beyond the field's width are dropped and not counted.
        if (locatorLength_ >= locator_.width) return;
        locatorValue_ = locatorValue_.substr(0, locatorLength_) + typed;
        ++locatorLength_;
        storeLocator();
    }
    // locateRecord prefers the file's current record to the key value in the buffer, so that
    // record has to be forgotten for the typed value to count.
    forgetCurrentRecord(page_.file());
    page_.locateRecord();
}

void PagedList::backspaceLocator() {
    // With nothing typed there is no search. Deleting the last character does search, with the
    // empty value.
    if (locatorLength_ == 0) return;
    --locatorLength_;
    locatorValue_.resize(locatorLength_);
    storeLocator();
    forgetCurrentRecord(page_.file());
    page_.locateRecord();
}

// --- list events -----------------------------------------------------------------------------

void PagedList::onAlertKey(const ui::Event& ev) {
    const int key = ev.key;
    const std::string& typed = ev.keyText;
    // Keys act by posting the button's Accepted event, so a key and a click take the same path; a
    // button number of 0 is ignored.
    auto press = [this](int button) {
        if (button) window_->post(ui::event::Accepted, button);
    };
    switch (key) {
    case ui::key::MouseLeft2:
        if (selecting_) {
            press(buttons_.select);
        } else {
            press(buttons_.change);
            page_.loadRowIntoBuffer(highlighted());
        }
        break;
    case ui::key::Insert:
        press(buttons_.insert);
        break;
    case ui::key::Delete:
        press(buttons_.erase);
        break;
    case ui::key::CtrlEnter:
        press(buttons_.change);
        break;
    case ui::key::Backspace:
        if (locator_.kind == LocatorDef::Kind::Incremental) backspaceLocator();
        break;
    default:
        // A space is part of the text only for an incremental locator; a single-character locator
        // ignores it. Keys without text fall through both tests.
        if (key == ui::key::Space && locator_.kind == LocatorDef::Kind::Incremental)
            typeIntoLocator(' ');
        else if (!typed.empty() && typed[0] != ' ' && locator_.kind != LocatorDef::Kind::None)
            typeIntoLocator(typed[0]);
        break;
    }
    postNewSelection();
}

// Returns false for another control's event, so the caller can handle it, and true for each event
// of this list, even one that changes nothing.
bool PagedList::onEvent(const ui::Event& ev) {
    if (ev.control != list_) return false;
    if (ev.number == ui::event::NewSelection) {
        // Cleared before the work, so a selection change during it can post a new event.
        selectionPosted_ = false;
        if (!page_.empty()) {
            page_.loadRowIntoBuffer(highlighted());
            refreshWindow(false);
        }
        return true;
    }
    // An empty page has no row to move from, so scrolling, resizing and alert keys end here and
    // still count as handled.
    if (page_.empty()) return true;
    switch (ev.number) {
    case ui::event::ScrollUp:
    case ui::event::ScrollDown:
        page_.scrollLine(ev.number == ui::event::ScrollDown);
        postNewSelection();
        clearLocator();
        break;
    case ui::event::PageUp:
    case ui::event::PageDown:
        page_.scrollPage(ev.number == ui::event::PageDown);
        clearLocator();
        postNewSelection();
        break;
    case ui::event::ScrollTop:
    case ui::event::ScrollBottom:
        page_.scrollToEnd(ev.number == ui::event::ScrollBottom);
        clearLocator();
        postNewSelection();
        break;
    case ui::event::ScrollDrag: {
        // Only the ends of the thumb's travel move the page: 0 or 1 goes to the top and 100 to the
        // bottom, while 50, for example, leaves the page where it is.
        const int thumb = window_->listThumb(list_);
        if (thumb <= 1) window_->post(ui::event::ScrollTop, list_);
        if (thumb == 100) window_->post(ui::event::ScrollBottom, list_);
        break;
    }
    case ui::event::ListResized:
        // A taller list shows more rows: the page is read again from its first row.
        page_.refreshPage();
        postNewSelection();
        break;
    case ui::event::AlertKey:
        onAlertKey(ev);
        break;
    default:
        break;
    }
    return true;
}

} // namespace qz::app
