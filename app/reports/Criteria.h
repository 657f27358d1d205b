#pragma once
#include <cstddef>
#include <cstdint>

// The selection criteria every option window edits and every report reads. They live for the
// whole run, so a window opens with the values of its last use, and two windows open at once
// edit the same values. Texts are blank-padded Windows-1252, dates are day serials (0 no date),
// flags are bytes holding 0 or 1.
namespace qz::app {

inline constexpr int32_t LastDayOf1999 = 72686;      // the initial end of every date range
inline constexpr int32_t SwitchedOffDateEnd = 72680; // a date range's end once its box goes off

template <size_t N> struct TextRange {
    uint8_t Start[N];
    uint8_t End[N];
};

struct DateRange {
    int32_t Start;
    int32_t End;
};

struct ReportCriteria {
    TextRange<20> Name;
    DateRange Recall; // the customer's "contact again" date
    uint8_t NumberOn;
    TextRange<10> Number;
    uint8_t ScheduledOn;
    DateRange Scheduled;
    uint8_t CompletedOn;
    DateRange Completed;
    uint8_t TechnicianOn;
    TextRange<20> Technician;
    uint8_t JobCodeOn;
    TextRange<40> JobCode;
    uint8_t Status[10]; // "Don't Care", "Open", "Completed" or "Cancelled"
    double MinimumDue;
};

extern ReportCriteria Criteria;

// Puts every criterion back to the value it has when the program starts.
void setInitialCriteria();

// The status value that lets every work order pass.
inline constexpr char StatusDontCare[] = "Don't Care";
// The status criterion's values, in the order of the option windows' radio buttons.
inline constexpr const char* StatusChoices[] = {StatusDontCare, "Open", "Completed", "Cancelled"};

} // namespace qz::app
