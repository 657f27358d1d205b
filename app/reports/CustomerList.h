#pragma once
#include "app/reports/OptionWindow.h"
#include "app/reports/ReportEngine.h"

#include "platform/ui/Task.h"
#include "platform/ui/WindowResource.h"

// The customer listing: customers in name order within the name range whose recall date lies
// in the recall range, one band each, with their full name and city line.
namespace qz::app {

extern const ReportDefinition kCustomerListReport;
extern const ui::WindowResource kCustomerCriteriaWindow; // the option window, SCRNCUSTLIST
inline constexpr int kCustomerNameStart = 2, kCustomerNameEnd = 3;
inline constexpr int kCustomerRecallStart = 5, kCustomerRecallEnd = 6;
inline constexpr int kCustomerCriteriaOk = 7, kCustomerCriteriaCancel = 8;

// The full name and the city line of the customer in the buffer; the labels print them too.
void computeCustomerLines();

ui::Task<void> RPTCUSTLIST();
ui::Task<void> SCRNCUSTLIST();

} // namespace qz::app
