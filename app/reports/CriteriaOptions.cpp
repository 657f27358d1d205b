/*
 * Turns an option name and a text value into a change of the shared criteria. A constant table
 * ties each option to a criterion's address, its kind, its width and the check box flag of its
 * range; lookups walk that table by exact name. The listing, the search and the setter share it,
 * so a new criterion of a known kind needs just one more row. The setter checks the value by kind
 * before it writes, and returns a refusal as text.
 */
#include "app/reports/CriteriaOptions.h"

#include "app/reports/Criteria.h"

#include "platform/core/Picture.h"
#include "platform/core/Text.h"

#include <cstdint>
#include <vector>

namespace qz::app {

namespace {

enum class Kind : uint8_t { Text, Date, Number, Status };

struct Row {
    CriterionOption option;
    Kind kind;
    void* target;
    size_t width;  // Text: the field's width
    uint8_t* flag; // the range's check box, switched on by a bound; nullptr for none
};

template <size_t N>
Row text(const char* name, const char* help, uint8_t (&field)[N], uint8_t* flag) {
    return {{name, "TEXT", help}, Kind::Text, field, N, flag};
}
Row date(const char* name, const char* help, int32_t& day, uint8_t* flag) {
    return {{name, "DATE", help}, Kind::Date, &day, 0, flag};
}

// The table below takes only addresses inside Criteria, so it does not matter whether Criteria has
// its initial values yet when the table is built.
ReportCriteria& c = Criteria;

const Row kRows[] = {
    text("--name-start", "first customer last name", c.Name.Start, nullptr),
    text("--name-end", "last customer last name (blank: to the end)", c.Name.End, nullptr),
    date("--recall-start", "first 'contact again' date", c.Recall.Start, nullptr),
    date("--recall-end", "last 'contact again' date", c.Recall.End, nullptr),
    text("--number-start", "first work order number", c.Number.Start, &c.NumberOn),
    text("--number-end", "last work order number", c.Number.End, &c.NumberOn),
    date("--scheduled-start", "first scheduled date", c.Scheduled.Start, &c.ScheduledOn),
    date("--scheduled-end", "last scheduled date", c.Scheduled.End, &c.ScheduledOn),
    date("--completed-start", "first completed date", c.Completed.Start, &c.CompletedOn),
    date("--completed-end", "last completed date", c.Completed.End, &c.CompletedOn),
    text("--technician-start", "first technician", c.Technician.Start, &c.TechnicianOn),
    text("--technician-end", "last technician", c.Technician.End, &c.TechnicianOn),
    text("--jobcode-start", "first job code", c.JobCode.Start, &c.JobCodeOn),
    text("--jobcode-end", "last job code", c.JobCode.End, &c.JobCodeOn),
    {{"--status", "STATUS", "Don't Care, Open, Completed or Cancelled"},
     Kind::Status,
     c.Status,
     sizeof c.Status,
     nullptr},
    {{"--minimum-due", "NUMBER", "smallest amount due listed"},
     Kind::Number,
     &c.MinimumDue,
     0,
     nullptr},
};

const Row* rowOf(std::string_view name) {
    for (const Row& row : kRows)
        if (name == row.option.name) return &row;
    return nullptr;
}

} // namespace

std::span<const CriterionOption> criterionOptions() {
    // Built at the first call and kept for the rest of the run, because the returned span points
    // into it.
    static const auto options = [] {
        std::vector<CriterionOption> all;
        for (const Row& row : kRows) all.push_back(row.option);
        return all;
    }();
    return options;
}

const CriterionOption* findCriterionOption(std::string_view name) {
    const Row* row = rowOf(name);
    return row ? &row->option : nullptr;
}

std::string setCriterion(std::string_view name, std::string_view value) {
    const Row* row = rowOf(name);
    if (!row) return "unknown criterion " + std::string(name);
    // parse writes here first, so a refused date or number leaves the criterion unchanged.
    double number = 0;
    switch (row->kind) {
    case Kind::Text:
        // Too long a text is refused, not cut: --number-start takes 10 bytes, and an eleventh
        // gives an error.
        if (value.size() > row->width)
            return std::string(name) + " takes at most " + std::to_string(row->width) +
                   " characters";
        storeField(static_cast<uint8_t*>(row->target), row->width, value);
        break;
    case Kind::Date:
        if (parse(Picture::fromText("d2"), value, number) != kPictureOk)
            return std::string(name) + " needs a date as mm/dd/yyyy, not \"" + std::string(value) +
                   "\"";
        *static_cast<int32_t*>(row->target) = int32_t(number);
        break;
    case Kind::Number:
        if (parse(Picture::fromText("n-12.2"), value, number) != kPictureOk)
            return std::string(name) + " needs a number, not \"" + std::string(value) + "\"";
        *static_cast<double*>(row->target) = number;
        break;
    case Kind::Status: {
        bool known = false;
        // |= keeps an earlier match while the rest of the choices are compared.
        for (const char* status : StatusChoices) known |= equalFixed(status, value);
        if (!known) return std::string(name) + " is one of: Don't Care, Open, Completed, Cancelled";
        storeField(static_cast<uint8_t*>(row->target), row->width, value);
        break;
    }
    }
    // Reached only with an accepted value. One bound is enough to switch the range on; the other
    // keeps its value, so --scheduled-start alone after a reset still runs to 72686.
    if (row->flag) *row->flag = 1;
    return {};
}

} // namespace qz::app
