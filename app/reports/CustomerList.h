#pragma once
#include "app/reports/OptionWindow.h"
#include "app/reports/ReportEngine.h"

#include "platform/ui/Task.h"
#include "platform/ui/WindowResource.h"

#include <string>

// The customer listing: customers in name order within the name range whose recall date lies
// in the recall range, one band each, with their full name and city line.
namespace qz::app {

extern const ReportDefinition kCustomerListReport;
extern const ui::WindowResource kCustomerCriteriaWindow; // the option window, SCRNCUSTLIST
extern const ui::WindowResource kCustomerLabelsWindow;   // the same for the labels
extern const ui::ControlDef kCustomerCriteriaControls[8];
extern const ui::Binding kCustomerCriteriaBindings[4];
inline constexpr int kCustomerNameStart = 2, kCustomerNameEnd = 3;
inline constexpr int kCustomerRecallStart = 5, kCustomerRecallEnd = 6;
inline constexpr int kCustomerCriteriaOk = 7, kCustomerCriteriaCancel = 8;

// The customer reports' display variables (40 characters each) and their computation from
// the customer in the buffer; the labels print them too.
extern std::string CustomerFullName;
extern std::string CustomerCityLine;
void computeCustomerLines();

// The selection the listing and the labels share: the customer file, the name range's end
// open while blank, the scan from the name range's start (the rest of the key lowest), the
// name range ending it and the recall range filtering it.
extern FileDeclaration* const kCustomerFiles[1];
extern const OpenEnd kCustomerOpenEnds[1];
void positionAtNameStart();
RecordStatus nameAndRecallTest();

ui::Task<void> RPTCUSTLIST();
ui::Task<void> SCRNCUSTLIST();

} // namespace qz::app
