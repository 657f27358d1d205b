#pragma once
#include "app/browse/Columns.h"
#include "platform/core/Declarations.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// One page of records of one file in the order of one key, read from stored row positions:
// the paging of every browse and of the lists embedded in forms. The page has no window; it
// asks its view how many rows fit and which one is highlighted, and tells it what to show.
namespace qz::app {

// ValidateRecord's verdict on the record just read.
enum class RecordStatus : uint8_t { InRange = 0, OutOfRange = 1, Filtered = 2 };

// What a page reads and what a row of it holds.
struct PageSource {
    FileDeclaration* file;
    KeyDescriptor* key;
    std::span<const Column> columns;
    std::span<const RowField> hidden = {}; // kept beside the field columns
    RecordStatus (*validate)() = nullptr;  // nullptr: every record is in range
    // Positions before the first (forward) or after the last (backward) record of the range;
    // nullptr: the start of the key.
    void (*positionAtStart)(bool forward) = nullptr;
    // Runs after each in-range record is read, before its row is built: related look-ups.
    void (*related)() = nullptr;
};

// The list that shows a page.
class PageView {
public:
    virtual ~PageView() = default;
    virtual int pageSize() const = 0;    // rows the list can show now
    virtual int highlighted() const = 0; // 1-based, 0 when none
    // Shows the page with the row highlighted; enables the rows' controls when it has any.
    virtual void showPage(int row) = 0;
};

class BrowsePage {
public:
    static constexpr uint8_t kThumbTop = 0;
    static constexpr uint8_t kThumbMiddle = 50;
    static constexpr uint8_t kThumbBottom = 100;

    BrowsePage(const PageSource& source, PageView& view);

    int rowCount() const { return int(rows_.size()); }
    bool empty() const { return rows_.empty(); }
    const std::string& cell(int row, int column) const; // 1-based row
    const std::string& position(int row) const;         // RowPosition
    uint8_t thumb() const { return thumb_; }
    FileDeclaration& file() const { return *source_.file; }
    KeyDescriptor& key() const { return *source_.key; }

    RecordStatus validateRecord() const;
    // Gives the row's fields back to the record buffer (nothing for a row not on the page).
    void loadRowIntoBuffer(int row);
    // Re-reads the row's whole record from the file by its position.
    void reloadRow(int row);
    void clear() { rows_.clear(); }
    void removeRow(int row);

    // Rebuilds the page in place from row 1's position (from the start when it is empty).
    void refreshPage();
    // Rebuilds the page around the file's current record, else the key value in the buffer.
    void locateRecord();
    // Rebuilds the page around the record a caller left in the buffer. The file's current
    // record is shared by every window on the file, so only the buffer counts: the first record
    // of its key value, or of several with that value the one whose row the buffer holds.
    void locateBufferedRecord();
    // One row up or down, past the page's edge when the highlight is there.
    void scrollLine(bool down);
    void scrollPage(bool down);
    // The first page (top) or the last page (bottom).
    void scrollToEnd(bool bottom);

private:
    void positionAtStart(bool forward);
    // Rebuilds the page from the position (blank: the key value in the buffer); highlights the
    // first row kept as held from the located one on, else the located one.
    void locate(const std::string& start, const std::vector<uint8_t>& held);
    void resetAt(const std::string& position);
    bool read(bool forward);
    void stepBeyond(int row, bool forward);
    void quickScan(bool on);
    void fill(bool forward);
    void showRows(int row);

    struct Row {
        std::vector<std::string> cells;
        std::vector<uint8_t> fields;
        std::string position;
    };

    const PageSource& source_;
    PageView& view_;
    std::vector<Row> rows_;
    int itemsToFill_ = 0;
    uint8_t thumb_ = kThumbTop;
    std::string rememberedPosition_;
    bool quickScanOn_ = false;
};

} // namespace qz::app
