/*
 * Builds the starting selection values in one place, for the shared criteria at program start and
 * for the later reset, so both give the same set.
 */
#include "app/reports/Criteria.h"

#include <cstring>

namespace qz::app {

namespace {

template <size_t N> void setText(uint8_t (&field)[N], const char* text) {
    const size_t length = std::strlen(text);
    std::memset(field, ' ', N);
    // A full field carries no ending zero: "Don't Care" has 10 characters and fills Status
    // exactly.
    std::memcpy(field, text, length < N ? length : N);
}

template <size_t N> void blank(TextRange<N>& range) {
    setText(range.Start, "");
    setText(range.End, "");
}

ReportCriteria initialCriteria() {
    ReportCriteria c{};
    blank(c.Name);
    c.Recall = {0, LastDayOf1999};
    blank(c.Number);
    c.Scheduled = {0, LastDayOf1999};
    c.Completed = {0, LastDayOf1999};
    blank(c.Technician);
    blank(c.JobCode);
    setText(c.Status, StatusDontCare);
    c.MinimumDue = 0.01;
    return c;
}

} // namespace

ReportCriteria Criteria = initialCriteria();

void setInitialCriteria() {
    Criteria = initialCriteria();
}

} // namespace qz::app
