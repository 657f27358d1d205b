#pragma once
#include "app/data/PackedValues.h"
#include "platform/core/Declarations.h"
#include "platform/ui/WindowResource.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The columns of a paged list as data: what each shows (a field of a record buffer through a
// picture, or a value computed from the buffers), how wide, aligned and separated it is. The
// browses and the lists embedded in forms describe their rows with the same tables.
namespace qz::app {

struct Column {
    enum class Kind : uint8_t { Text, Long, Real, Computed };
    const char* heading;
    int width; // dialog units
    Kind kind;
    uint8_t* field = nullptr; // Text, Long, Real: the field in its record buffer
    size_t size = 0;          // the field's bytes
    const char* picture = ""; // Long, Real: how the value is shown
    size_t chars = 0;         // Text, Computed: characters shown at most
    std::string (*compute)() = nullptr;
    ui::Align align = ui::Align::Left;
    bool separator = true;
};

template <size_t N>
constexpr Column textColumn(const char* heading, int width, uint8_t (&field)[N], size_t chars = N) {
    return {.heading = heading,
            .width = width,
            .kind = Column::Kind::Text,
            .field = field,
            .size = N,
            .chars = chars};
}
inline Column longColumn(const char* heading, int width, Long& field, const char* picture) {
    return {.heading = heading,
            .width = width,
            .kind = Column::Kind::Long,
            .field = field.bytes(),
            .size = sizeof field,
            .picture = picture};
}
inline Column realColumn(const char* heading, int width, Real& field, const char* picture) {
    return {.heading = heading,
            .width = width,
            .kind = Column::Kind::Real,
            .field = field.bytes(),
            .size = sizeof field,
            .picture = picture,
            .align = ui::Align::Right};
}
constexpr Column computedColumn(const char* heading, int width, std::string (*compute)(),
                                size_t chars) {
    return {.heading = heading,
            .width = width,
            .kind = Column::Kind::Computed,
            .chars = chars,
            .compute = compute};
}
constexpr Column withoutSeparator(Column c) {
    c.separator = false;
    return c;
}

// A field or a memo a row keeps beside its columns, to give the record buffer back.
struct RowField {
    uint8_t* field = nullptr;
    size_t width = 0;
    MemoDescriptor* memo = nullptr; // instead of a field: the whole memo buffer
};

// The list control's look of the columns, for a window resource.
class ListColumns {
public:
    explicit ListColumns(std::span<const Column> columns);
    std::span<const ui::ListColumn> look() const { return look_; }

private:
    std::vector<ui::ListColumn> look_;
};

// What the columns show for the record buffers as they are.
std::vector<std::string> columnCells(std::span<const Column> columns);
// The bytes a row keeps: the field of every field column, then the hidden fields and memos.
std::vector<uint8_t> rowImage(std::span<const Column> columns, std::span<const RowField> hidden);
void restoreRowImage(std::span<const Column> columns, std::span<const RowField> hidden,
                     const std::vector<uint8_t>& image);

} // namespace qz::app
