#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// The record layouts as the drivers read them (type descriptors), byte for byte. Each starts
// with the group byte 0x16; each field entry is 0x18, the field's 16-bit offset, its name with
// NUL, then its type: 0x01 byte, 0x04 date, 0x06 long, 0x09 real, or 0x12 string followed by
// the 16-bit width and the declared picture with NUL; an array is 0x17, the 16-bit element
// count and the element's type. A zero byte closes the group.
namespace qz::app {

// The literal's bytes without the terminator the language adds.
template <size_t N> constexpr std::array<uint8_t, N - 1> layoutBytes(const char (&text)[N]) {
    std::array<uint8_t, N - 1> bytes{};
    for (size_t i = 0; i + 1 < N; ++i) bytes[i] = static_cast<uint8_t>(text[i]);
    return bytes;
}

// clang-format off
inline constexpr auto CustomerLayout = layoutBytes("\x16"
    "\x18" "\x00\x00" "CUS:CUSTOMER_ID\0" "\x12" "\x0A\x00" "\0"
    "\x18" "\x0A\x00" "CUS:FIRSTNAME\0" "\x12" "\x28\x00" "\0"
    "\x18" "\x32\x00" "CUS:LASTNAME\0" "\x12" "\x28\x00" "\0"
    "\x18" "\x5A\x00" "CUS:ADDRESS_1\0" "\x12" "\x3C\x00" "\0"
    "\x18" "\x96\x00" "CUS:ADDRESS_2\0" "\x12" "\x3C\x00" "\0"
    "\x18" "\xD2\x00" "CUS:CITY\0" "\x12" "\x28\x00" "\0"
    "\x18" "\xFA\x00" "CUS:STATE\0" "\x12" "\x02\x00" "\0"
    "\x18" "\xFC\x00" "CUS:ZIP\0" "\x12" "\x0A\x00" "\0"
    "\x18" "\x06\x01" "CUS:HOME_PHONE\0" "\x12" "\x0E\x00" "p(###) ###-####p\0"
    "\x18" "\x14\x01" "CUS:WORK_PHONE\0" "\x12" "\x13\x00" "p(###) ###-#### <<<#p\0"
    "\x18" "\x27\x01" "CUS:COUNTY\0" "\x12" "\x14\x00" "\0"
    "\x18" "\x3B\x01" "CUS:REFERRAL\0" "\x01"
    "\x18" "\x3C\x01" "CUS:CONTACTAGAIN\0" "\x06"
    "\x18" "\x40\x01" "CUS:ENTEREDBY\0" "\x12" "\x0A\x00" "\0"
    "\x18" "\x4A\x01" "CUS:ENTERYDATE\0" "\x06"
    "\x18" "\x4E\x01" "CUS:SOURCE\0" "\x12" "\x14\x00" "\0"
    "\0"); // 354 bytes a record

inline constexpr auto EmployeeLayout = layoutBytes("\x16"
    "\x18" "\x00\x00" "EMP:NAME\0" "\x12" "\x14\x00" "\0"
    "\x18" "\x14\x00" "EMP:BONUSLEVEL\0" "\x01"
    "\x18" "\x15\x00" "EMP:COMMISIONLEVEL\0" "\x01"
    "\0"); // 22 bytes a record

inline constexpr auto ProcedureLayout = layoutBytes("\x16"
    "\x18" "\x00\x00" "PRO:PROC\0" "\x12" "\x14\x00" "\0"
    "\x18" "\x14\x00" "PRO:DESCRIPTION\0" "\x12" "\x32\x00" "\0"
    "\x18" "\x46\x00" "PRO:TYPE\0" "\x12" "\x14\x00" "\0"
    "\x18" "\x5A\x00" "PRO:COMMISSION\0" "\x17" "\x05\x00" "\x06"
    "\x18" "\x6E\x00" "PRO:BONUS\0" "\x17" "\x05\x00" "\x09"
    "\x18" "\x96\x00" "PRO:AMOUNT\0" "\x09"
    "\0"); // 158 bytes a record

inline constexpr auto WorkOrderLayout = layoutBytes("\x16"
    "\x18" "\x00\x00" "WRK:WO_NUMBER\0" "\x12" "\x0A\x00" "\0"
    "\x18" "\x0A\x00" "WRK:CUSTOMERID\0" "\x12" "\x0A\x00" "\0"
    "\x18" "\x14\x00" "WRK:SCHEDULED_DATE\0" "\x06"
    "\x18" "\x18\x00" "WRK:SCHEDULED_TIME\0" "\x06"
    "\x18" "\x1C\x00" "WRK:TIME2\0" "\x06"
    "\x18" "\x20\x00" "WRK:COMPLETEDDATE\0" "\x06"
    "\x18" "\x24\x00" "WRK:TECHNICIAN\0" "\x12" "\x14\x00" "\0"
    "\x18" "\x38\x00" "WRK:JOBCODE\0" "\x12" "\x28\x00" "\0"
    "\x18" "\x60\x00" "WRK:ADC\0" "\x01"
    "\x18" "\x61\x00" "WRK:STATUS\0" "\x12" "\x0A\x00" "\0"
    "\x18" "\x6B\x00" "WRK:INVOICESALE\0" "\x01"
    "\x18" "\x6C\x00" "WRK:INVOICED\0" "\x01"
    "\x18" "\x6D\x00" "WRK:AMOUNTDUE\0" "\x09"
    "\0"); // 117 bytes a record

inline constexpr auto WorkDetailLayout = layoutBytes("\x16"
    "\x18" "\x00\x00" "WDT:WO_NUMBER\0" "\x12" "\x0A\x00" "\0"
    "\x18" "\x0A\x00" "WDT:TECHNICIAN\0" "\x12" "\x14\x00" "\0"
    "\x18" "\x1E\x00" "WDT:CUSTOMER_ID\0" "\x12" "\x0A\x00" "\0"
    "\x18" "\x28\x00" "WDT:ITEMNUMBER\0" "\x01"
    "\x18" "\x29\x00" "WDT:PROC\0" "\x12" "\x14\x00" "\0"
    "\x18" "\x3D\x00" "WDT:QUANTITY\0" "\x09"
    "\x18" "\x45\x00" "WDT:DESCRIPTION\0" "\x12" "\x3C\x00" "\0"
    "\x18" "\x81\x00" "WDT:CHARGE\0" "\x09"
    "\0"); // 137 bytes a record

inline constexpr auto WorkRecommendationLayout = layoutBytes("\x16"
    "\x18" "\x00\x00" "WRC:WORKORDER_NUMBER\0" "\x12" "\x0A\x00" "\0"
    "\x18" "\x0A\x00" "WRC:CUSTOMER_ID\0" "\x12" "\x0A\x00" "\0"
    "\x18" "\x14\x00" "WRC:PROC\0" "\x12" "\x14\x00" "\0"
    "\x18" "\x28\x00" "WRC:DATE\0" "\x06"
    "\x18" "\x2C\x00" "WRC:COMMENT\0" "\x12" "\x3C\x00" "\0"
    "\0"); // 104 bytes a record

inline constexpr auto MergeLayout = layoutBytes("\x16"
    "\x18" "\x00\x00" "MRG:CUSTID\0" "\x12" "\x0A\x00" "\0"
    "\x18" "\x0A\x00" "MRG:LNAME\0" "\x12" "\x14\x00" "\0"
    "\x18" "\x1E\x00" "MRG:FNAME\0" "\x12" "\x14\x00" "\0"
    "\x18" "\x32\x00" "MRG:ADDRESS1\0" "\x12" "\x28\x00" "\0"
    "\x18" "\x5A\x00" "MRG:ADDRESS2\0" "\x12" "\x28\x00" "\0"
    "\x18" "\x82\x00" "MRG:CITY\0" "\x12" "\x28\x00" "\0"
    "\x18" "\xAA\x00" "MRG:STATE\0" "\x12" "\x02\x00" "\0"
    "\x18" "\xAC\x00" "MRG:ZIP\0" "\x12" "\x0A\x00" "\0"
    "\x18" "\xB6\x00" "MRG:COUNTY\0" "\x12" "\x14\x00" "\0"
    "\x18" "\xCA\x00" "MRG:HPHONE\0" "\x12" "\x0F\x00" "\0"
    "\x18" "\xD9\x00" "MRG:WPHONE\0" "\x12" "\x14\x00" "\0"
    "\x18" "\xED\x00" "MRG:CONTACTAGN\0" "\x04"
    "\x18" "\xF1\x00" "MRG:SOURCE\0" "\x12" "\x14\x00" "\0"
    "\x18" "\x05\x01" "MRG:WONUMBER\0" "\x12" "\x0A\x00" "\0"
    "\x18" "\x0F\x01" "MRG:SCHEDDATE\0" "\x04"
    "\x18" "\x13\x01" "MRG:SCHEDTIME\0" "\x12" "\x08\x00" "\0"
    "\x18" "\x1B\x01" "MRG:SCHDTIME2\0" "\x12" "\x08\x00" "\0"
    "\x18" "\x23\x01" "MRG:COMPLDATE\0" "\x04"
    "\x18" "\x27\x01" "MRG:TECH\0" "\x12" "\x14\x00" "\0"
    "\x18" "\x3B\x01" "MRG:JOBCODE\0" "\x12" "\x14\x00" "\0"
    "\x18" "\x4F\x01" "MRG:AMNTDUE\0" "\x09"
    "\x18" "\x57\x01" "MRG:RCMNDPROC\0" "\x12" "\x14\x00" "\0"
    "\x18" "\x6B\x01" "MRG:RCMNDDATE\0" "\x04"
    "\x18" "\x6F\x01" "MRG:RCMNDCMNT\0" "\x12" "\x3C\x00" "\0"
    "\0"); // 427 bytes a record
// clang-format on

} // namespace qz::app
