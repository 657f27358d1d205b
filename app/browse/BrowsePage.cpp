#include "app/browse/BrowsePage.h"

#include "app/data/RecordImage.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"
#include "platform/ui/Program.h"

#include <algorithm>

namespace qz::app {
namespace {

bool isBlank(std::string_view position) {
    return clip(position).empty();
}

// cell and position return references, so a row or column outside the page needs an empty string
// that outlives the call.
const std::string kNone;

} // namespace

BrowsePage::BrowsePage(const PageSource& source, PageView& view) : source_(source), view_(view) {}

const std::string& BrowsePage::cell(int row, int column) const {
    if (row < 1 || row > rowCount()) return kNone;
    const auto& cells = rows_[size_t(row - 1)].cells;
    return size_t(column) < cells.size() ? cells[size_t(column)] : kNone;
}

const std::string& BrowsePage::position(int row) const {
    return row < 1 || row > rowCount() ? kNone : rows_[size_t(row - 1)].position;
}

RecordStatus BrowsePage::validateRecord() const {
    return source_.validate ? source_.validate() : RecordStatus::InRange;
}

void BrowsePage::positionAtStart(bool forward) {
    if (source_.positionAtStart)
        source_.positionAtStart(forward);
    else
        files::setKey(file(), key());
}

void BrowsePage::resetAt(const std::string& position) {
    files::resetKey(file(), key(), position);
}

bool BrowsePage::read(bool forward) {
    forward ? files::next(file()) : files::previous(file());
    return rt::errorCode() == 0;
}

// Positions so that the next read in the direction is the record beyond the row.
void BrowsePage::stepBeyond(int row, bool forward) {
    // After resetAt the next read returns the row's own record. The read here uses that one up;
    // without it, fill would put the same record on the page twice.
    resetAt(position(row));
    read(forward);
}

void BrowsePage::quickScan(bool on) {
    files::send(file(), on ? "QUICKSCAN=on" : "QUICKSCAN=off");
}

void BrowsePage::loadRowIntoBuffer(int row) {
    if (row < 1 || row > rowCount()) return;
    // This restores the stored fields without reading the file, while reloadRow fetches the record
    // as it is in the file now.
    restoreRowImage(source_.columns, source_.hidden, rows_[size_t(row - 1)].fields);
}

void BrowsePage::reloadRow(int row) {
    if (row < 1 || row > rowCount()) return;
    files::getByKeyPosition(file(), key(), position(row));
}

void BrowsePage::removeRow(int row) {
    if (row >= 1 && row <= rowCount()) rows_.erase(rows_.begin() + (row - 1));
}

// FillForward and FillBackward: up to ItemsToFill rows from the file's current position; a
// full page gives up its row at the far end for each new one.
void BrowsePage::fill(bool forward) {
    if (itemsToFill_ > 1) {
        quickScan(true);
        quickScanOn_ = true;
    }
    const size_t size = size_t(std::max(view_.pageSize(), 1));
    while (itemsToFill_ != 0) {
        if (!read(forward)) break;
        const RecordStatus status = validateRecord();
        if (status == RecordStatus::OutOfRange) {
            // The record just read lies outside the range, so the buffer gets back the page's row
            // nearest to that end. On an empty page there is none and the buffer stays as it is.
            loadRowIntoBuffer(forward ? rowCount() : 1);
            break;
        }
        // A filtered record is passed over without counting, so a page may take many more reads
        // than it has rows.
        if (status == RecordStatus::Filtered) continue;
        if (rows_.size() >= size) rows_.erase(forward ? rows_.begin() : rows_.end() - 1);
        --itemsToFill_;
        // The related look-ups run before the row is built, so that cells taken from related files
        // belong to this record.
        if (source_.related) source_.related();
        Row row{columnCells(source_.columns), rowImage(source_.columns, source_.hidden),
                files::keyPosition(file(), key())};
        if (forward)
            rows_.push_back(std::move(row));
        else
            rows_.insert(rows_.begin(), std::move(row));
    }
    if (quickScanOn_) {
        quickScan(false);
        quickScanOn_ = false;
    }
}

// Shows the rows with the highlight on the row (kept within the page) and gives that row to
// the record buffer; an empty page clears the buffer.
void BrowsePage::showRows(int row) {
    if (rows_.empty()) {
        clearRecord(file());
        view_.showPage(0);
        return;
    }
    row = std::clamp(row, 1, rowCount());
    view_.showPage(row);
    loadRowIntoBuffer(row);
}

void BrowsePage::refreshPage() {
    ui::WaitCursor wait;
    const bool wasEmpty = rows_.empty();
    if (wasEmpty)
        positionAtStart(true);
    else
        resetAt(rows_.front().position);
    // The rows are cleared after the positioning, which still needed the first row's position.
    rows_.clear();
    itemsToFill_ = view_.pageSize();
    thumb_ = kThumbMiddle;
    fill(true);
    // With a page size of 10 and 4 records left from the old first row on, itemsToFill_ is 6 here,
    // and up to 6 earlier records are put in front. A page that was empty began at the start of
    // the range, so nothing lies before it.
    if (!wasEmpty && itemsToFill_ != 0) {
        // The end of the range came first: the rest of the page lies before it.
        if (rows_.empty())
            positionAtStart(false);
        else
            stepBeyond(1, false);
        thumb_ = kThumbBottom;
        fill(false);
    }
    // Rows still wanted now mean that the range is shorter than the page, and the thumb goes to
    // the top.
    if (itemsToFill_ != 0) thumb_ = kThumbTop;
    showRows(std::max(view_.highlighted(), 1));
}

void BrowsePage::locateRecord() {
    locate(files::keyPosition(file(), key()), {});
}

void BrowsePage::locateBufferedRecord() {
    locate({}, rowImage(source_.columns, source_.hidden));
}

void BrowsePage::locate(const std::string& start, const std::vector<uint8_t>& held) {
    ui::WaitCursor wait;
    rows_.clear();
    if (!isBlank(start))
        resetAt(start);
    else
        files::setKeyValue(file(), key());
    rememberedPosition_.clear();
    while (read(true)) {
        const RecordStatus status = validateRecord();
        if (status == RecordStatus::Filtered) continue;
        if (status == RecordStatus::InRange) {
            rememberedPosition_ = files::keyPosition(file(), key());
            resetAt(rememberedPosition_);
        }
        break;
    }
    itemsToFill_ = view_.pageSize();
    thumb_ = kThumbMiddle;
    fill(true);
    if (itemsToFill_ != 0) {
        thumb_ = kThumbBottom;
        if (rows_.empty())
            positionAtStart(false);
        else
            stepBeyond(1, false);
        fill(false);
        if (itemsToFill_ != 0) thumb_ = kThumbTop;
    }
    int row = isBlank(rememberedPosition_) ? rowCount() : std::max(view_.highlighted(), 1);
    for (int r = 1; r <= rowCount() && !isBlank(rememberedPosition_); ++r)
        if (position(r) == rememberedPosition_) {
            row = r;
            break;
        }
    for (int r = row; r <= rowCount() && !held.empty(); ++r)
        if (rows_[size_t(r - 1)].fields == held) {
            row = r;
            break;
        }
    showRows(row);
}

void BrowsePage::scrollLine(bool down) {
    const int row = view_.highlighted();
    // While the highlight can still move within the page, the file is not read.
    if (down ? row < rowCount() : row > 1) {
        view_.showPage(down ? row + 1 : row - 1);
        return;
    }
    stepBeyond(down ? rowCount() : 1, down);
    itemsToFill_ = 1;
    fill(down);
    thumb_ = itemsToFill_ == 0 ? kThumbMiddle : (down ? kThumbBottom : kThumbTop);
    // The highlight keeps its row number: once a full page has taken in a new record, the rows
    // have shifted by one beneath it.
    view_.showPage(row);
}

void BrowsePage::scrollPage(bool down) {
    int row = view_.highlighted();
    stepBeyond(down ? rowCount() : 1, down);
    itemsToFill_ = view_.pageSize();
    fill(down);
    if (itemsToFill_ == 0) {
        thumb_ = kThumbMiddle;
    } else {
        // Rows that could not be read become steps of the highlight. On a page of 3 with the
        // highlight on 1 and one record left below, itemsToFill_ ends at 2 and the highlight moves
        // to min(1 + 2, 3) = 3.
        row = down ? std::min(row + itemsToFill_, rowCount()) : std::max(row - itemsToFill_, 1);
        thumb_ = down ? kThumbBottom : kThumbTop;
    }
    view_.showPage(row);
}

void BrowsePage::scrollToEnd(bool bottom) {
    // Clearing the rows is what makes refreshPage begin at the start of the range instead of at
    // the old first row.
    rows_.clear();
    if (bottom) {
        ui::WaitCursor wait;
        positionAtStart(false);
        itemsToFill_ = view_.pageSize();
        fill(false);
        view_.showPage(rowCount());
        // If the page could not be filled, the whole range is on it and the thumb goes to the top
        // even though the last row is highlighted.
        thumb_ = itemsToFill_ == 0 ? kThumbBottom : kThumbTop;
    } else {
        refreshPage();
        view_.showPage(1);
        thumb_ = kThumbTop;
    }
}

} // namespace qz::app
