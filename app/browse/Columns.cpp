/*
 * Turns a column table into the three things a paged list needs: the control's column looks, the
 * cell texts of a row, and a byte image of the row's fields. The image is taken from the record
 * buffers when a row is read and copied back when the row is needed there again. Saving and
 * restoring go through the same walk, forEachKept, because the image holds neither names nor
 * lengths.
 */
#include "app/browse/Columns.h"

#include "platform/core/Text.h"
#include "platform/ui/Binding.h"

#include <algorithm>
#include <cstring>

namespace qz::app {

ListColumns::ListColumns(std::span<const Column> columns) {
    for (const Column& c : columns) look_.push_back({c.heading, c.width, c.align, c.separator});
}

namespace {

std::string cut(std::string text, size_t chars) {
    // A limit of 0 means no limit.
    if (chars && text.size() > chars) text.resize(chars);
    return text;
}

// A number or date as its picture shows it, without the padding its width gives it.
std::string trimmed(const std::string& shown) {
    const std::string_view kept = clip(shown);
    // For a text of blanks only, find_first_not_of gives npos; the min brings it down to the size,
    // so substr yields an empty string instead of throwing.
    return std::string(kept.substr(std::min(kept.find_first_not_of(' '), kept.size())));
}

std::string cellOf(const Column& c) {
    switch (c.kind) {
    case Column::Kind::Text:
        return cut(fieldText(c.field, c.size), c.chars);
    case Column::Kind::Long: {
        int32_t value;
        // The field is a plain byte pointer into a record buffer and may not be aligned for an
        // int32_t, hence the copy.
        std::memcpy(&value, c.field, sizeof value);
        return trimmed(ui::displayText(ui::bindLong(0, value), c.picture));
    }
    case Column::Kind::Real: {
        double value;
        std::memcpy(&value, c.field, sizeof value);
        return trimmed(ui::displayText(ui::bindReal(0, value), c.picture));
    }
    case Column::Kind::Computed:
        return cut(c.compute(), c.chars);
    }
    return {};
}

// The byte ranges a row keeps, in order.
template <typename Visit>
void forEachKept(std::span<const Column> columns, std::span<const RowField> hidden, Visit visit) {
    // A computed column has no field and adds nothing to the image. The fields it is computed from
    // must be listed as hidden if the buffer is to get them back.
    for (const Column& c : columns)
        if (c.field) visit(c.field, c.size);
    for (const RowField& f : hidden) {
        if (f.memo)
            visit(reinterpret_cast<uint8_t*>(f.memo->buffer),
                  f.memo->buffer ? size_t(f.memo->size) : 0);
        else
            visit(f.field, f.width);
    }
}

} // namespace

std::vector<std::string> columnCells(std::span<const Column> columns) {
    std::vector<std::string> cells;
    for (const Column& c : columns) cells.push_back(cellOf(c));
    return cells;
}

std::vector<uint8_t> rowImage(std::span<const Column> columns, std::span<const RowField> hidden) {
    std::vector<uint8_t> image;
    forEachKept(columns, hidden,
                [&](const uint8_t* at, size_t n) { image.insert(image.end(), at, at + n); });
    return image;
}

void restoreRowImage(std::span<const Column> columns, std::span<const RowField> hidden,
                     const std::vector<uint8_t>& image) {
    size_t from = 0;
    forEachKept(columns, hidden, [&](uint8_t* at, size_t n) {
        // Copies no more than the image still holds. With 10 bytes, from = 8 and a 4-byte field, n
        // becomes 2 and from 10; later fields then get n = 0 and keep what the buffer has.
        n = std::min(n, image.size() - std::min(from, image.size()));
        if (n) std::memcpy(at, image.data() + from, n);
        from += n;
    });
}

} // namespace qz::app
