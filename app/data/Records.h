/*
 * Gives each record a struct whose members lie at the offsets its layout in Layouts.h declares, so
 * code can use named fields on the bytes the drivers exchange. Every member is a byte, a byte
 * array or a packed value of alignment 1, so the compiler inserts no padding. The order and width
 * of the members are the stored format: a change here needs the same change in the layout, and the
 * assertions at the end stop the build when a struct drifts from its offsets.
 */
#pragma once
#include "app/data/PackedValues.h"

#include <cstddef>
#include <cstdint>

// The record buffers of the seven files, exchanged with the drivers byte for byte. Each procedure
// thread has its own copy; the one in these globals is the running thread's (ThreadRecords). Texts
// are blank-padded Windows-1252, flags are bytes holding 0 or 1, dates and times in the Stormbay
// tables are longs holding serials.
namespace qz::app {

// Texts carry no terminator, so code must go by the array's size: a last name of 40 characters
// fills LASTNAME completely and ADDRESS_1 follows at once.
struct CustomerRecord {
    uint8_t CUSTOMER_ID[10];
    uint8_t FIRSTNAME[40];
    uint8_t LASTNAME[40];
    uint8_t ADDRESS_1[60];
    uint8_t ADDRESS_2[60];
    uint8_t CITY[40];
    uint8_t STATE[2];
    uint8_t ZIP[10];
    // Exactly as long as a number formatted by the picture (###) ###-####, which is 14 characters.
    uint8_t HOME_PHONE[14];
    // The same 14 characters, then a blank and an extension of up to 4 digits, which makes 19.
    uint8_t WORK_PHONE[19];
    uint8_t COUNTY[20];
    uint8_t REFERRAL;
    Long CONTACTAGAIN;
    uint8_t ENTEREDBY[10];
    // Lies at offset 330, not a multiple of 4. A plain int32_t would move to 332 and shift SOURCE
    // with it.
    Long ENTERYDATE;
    uint8_t SOURCE[20];
};

// NAME is as wide as TECHNICIAN in the work order and work detail records, so a value moves
// between them without being cut.
struct EmployeeRecord {
    uint8_t NAME[20];
    uint8_t BONUSLEVEL;
    uint8_t COMMISIONLEVEL;
};

// PROC has the same 20 bytes in the work detail and recommendation records.
struct ProcedureRecord {
    uint8_t PROC[20];
    uint8_t DESCRIPTION[50];
    uint8_t TYPE[20];
    // The layout declares COMMISSION and BONUS as arrays of 5, so the count here and the 16-bit
    // count there must stay equal.
    Long COMMISSION[5];
    Real BONUS[5];
    Real AMOUNT;
};

// Holds the fixed part of a work order only; the comment memo lives in a buffer of its own,
// reached through WRK_COMMENT, and recordImage appends it after these 117 bytes.
struct WorkOrderRecord {
    // Work order numbering takes its zero-padding width from the size of this field, so a new
    // width would also change how numbers are written.
    uint8_t WO_NUMBER[10];
    uint8_t CUSTOMERID[10];
    Long SCHEDULED_DATE;
    Long SCHEDULED_TIME;
    Long TIME2;
    Long COMPLETEDDATE;
    uint8_t TECHNICIAN[20];
    uint8_t JOBCODE[40];
    uint8_t ADC;
    uint8_t STATUS[10];
    uint8_t INVOICESALE;
    uint8_t INVOICED;
    // Starts at the odd offset 109. An aligned double would start at 112 and make the record 120
    // bytes instead of 117.
    Real AMOUNTDUE;
};

// WO_NUMBER and CUSTOMER_ID are as wide as the work order's WO_NUMBER and CUSTOMERID, so the texts
// compare byte for byte.
struct WorkDetailRecord {
    uint8_t WO_NUMBER[10];
    uint8_t TECHNICIAN[20];
    uint8_t CUSTOMER_ID[10];
    uint8_t ITEMNUMBER;
    uint8_t PROC[20];
    Real QUANTITY;
    uint8_t DESCRIPTION[60];
    Real CHARGE;
};

// The order number is called WORKORDER_NUMBER here but has the same 10 bytes as WO_NUMBER
// elsewhere.
struct WorkRecommendationRecord {
    uint8_t WORKORDER_NUMBER[10];
    uint8_t CUSTOMER_ID[10];
    uint8_t PROC[20];
    Long DATE;
    uint8_t COMMENT[60];
};

// Several texts are narrower than their counterparts: LNAME has 20 bytes against 40 in LASTNAME,
// ADDRESS1 40 against 60, and JOBCODE 20 against 40. A copy must therefore go by the size of the
// target field.
struct MergeRecord {
    uint8_t CUSTID[10];
    uint8_t LNAME[20];
    uint8_t FNAME[20];
    uint8_t ADDRESS1[40];
    uint8_t ADDRESS2[40];
    uint8_t CITY[40];
    uint8_t STATE[2];
    uint8_t ZIP[10];
    uint8_t COUNTY[20];
    uint8_t HPHONE[15];
    uint8_t WPHONE[20];
    // Dates here are day, month and year bytes rather than the longs of the other records, so they
    // need converting, not copying. The year 2000 is stored as D0 07.
    PackedDate CONTACTAGN;
    uint8_t SOURCE[20];
    uint8_t WONUMBER[10];
    PackedDate SCHEDDATE;
    // Both times are 8-character texts, while the work order keeps its times as longs.
    uint8_t SCHEDTIME[8];
    uint8_t SCHDTIME2[8];
    PackedDate COMPLDATE;
    uint8_t TECH[20];
    uint8_t JOBCODE[20];
    Real AMNTDUE;
    uint8_t RCMNDPROC[20];
    PackedDate RCMNDDATE;
    uint8_t RCMNDCMNT[60];
};

extern CustomerRecord CUS;
extern EmployeeRecord EMP;
extern ProcedureRecord PRO;
extern WorkOrderRecord WRK;
extern WorkDetailRecord WDT;
extern WorkRecommendationRecord WRC;
extern MergeRecord MRG;

// The stored format fixes every offset.
static_assert(sizeof(CustomerRecord) == 354);
// Each offset is the sum of the widths before it: 10, then 10 + 40 = 50, then 50 + 40 = 90, which
// the layout writes as 5A 00, low byte first.
static_assert(offsetof(CustomerRecord, CUSTOMER_ID) == 0);
static_assert(offsetof(CustomerRecord, FIRSTNAME) == 10);
static_assert(offsetof(CustomerRecord, LASTNAME) == 50);
static_assert(offsetof(CustomerRecord, ADDRESS_1) == 90);
static_assert(offsetof(CustomerRecord, ADDRESS_2) == 150);
static_assert(offsetof(CustomerRecord, CITY) == 210);
static_assert(offsetof(CustomerRecord, STATE) == 250);
static_assert(offsetof(CustomerRecord, ZIP) == 252);
static_assert(offsetof(CustomerRecord, HOME_PHONE) == 262);
static_assert(offsetof(CustomerRecord, WORK_PHONE) == 276);
static_assert(offsetof(CustomerRecord, COUNTY) == 295);
static_assert(offsetof(CustomerRecord, REFERRAL) == 315);
static_assert(offsetof(CustomerRecord, CONTACTAGAIN) == 316);
static_assert(offsetof(CustomerRecord, ENTEREDBY) == 320);
static_assert(offsetof(CustomerRecord, ENTERYDATE) == 330);
static_assert(offsetof(CustomerRecord, SOURCE) == 334);

static_assert(sizeof(EmployeeRecord) == 22);
static_assert(offsetof(EmployeeRecord, NAME) == 0);
static_assert(offsetof(EmployeeRecord, BONUSLEVEL) == 20);
static_assert(offsetof(EmployeeRecord, COMMISIONLEVEL) == 21);

static_assert(sizeof(ProcedureRecord) == 158);
static_assert(offsetof(ProcedureRecord, PROC) == 0);
static_assert(offsetof(ProcedureRecord, DESCRIPTION) == 20);
static_assert(offsetof(ProcedureRecord, TYPE) == 70);
// Five longs take 20 bytes, so BONUS starts at 110; five reals take 40, so AMOUNT starts at 150
// and ends the record at 158.
static_assert(offsetof(ProcedureRecord, COMMISSION) == 90);
static_assert(offsetof(ProcedureRecord, BONUS) == 110);
static_assert(offsetof(ProcedureRecord, AMOUNT) == 150);

static_assert(sizeof(WorkOrderRecord) == 117);
static_assert(offsetof(WorkOrderRecord, WO_NUMBER) == 0);
static_assert(offsetof(WorkOrderRecord, CUSTOMERID) == 10);
static_assert(offsetof(WorkOrderRecord, SCHEDULED_DATE) == 20);
static_assert(offsetof(WorkOrderRecord, SCHEDULED_TIME) == 24);
static_assert(offsetof(WorkOrderRecord, TIME2) == 28);
static_assert(offsetof(WorkOrderRecord, COMPLETEDDATE) == 32);
static_assert(offsetof(WorkOrderRecord, TECHNICIAN) == 36);
static_assert(offsetof(WorkOrderRecord, JOBCODE) == 56);
static_assert(offsetof(WorkOrderRecord, ADC) == 96);
static_assert(offsetof(WorkOrderRecord, STATUS) == 97);
static_assert(offsetof(WorkOrderRecord, INVOICESALE) == 107);
static_assert(offsetof(WorkOrderRecord, INVOICED) == 108);
static_assert(offsetof(WorkOrderRecord, AMOUNTDUE) == 109);

static_assert(sizeof(WorkDetailRecord) == 137);
static_assert(offsetof(WorkDetailRecord, WO_NUMBER) == 0);
static_assert(offsetof(WorkDetailRecord, TECHNICIAN) == 10);
static_assert(offsetof(WorkDetailRecord, CUSTOMER_ID) == 30);
static_assert(offsetof(WorkDetailRecord, ITEMNUMBER) == 40);
static_assert(offsetof(WorkDetailRecord, PROC) == 41);
static_assert(offsetof(WorkDetailRecord, QUANTITY) == 61);
static_assert(offsetof(WorkDetailRecord, DESCRIPTION) == 69);
static_assert(offsetof(WorkDetailRecord, CHARGE) == 129);

static_assert(sizeof(WorkRecommendationRecord) == 104);
static_assert(offsetof(WorkRecommendationRecord, WORKORDER_NUMBER) == 0);
static_assert(offsetof(WorkRecommendationRecord, CUSTOMER_ID) == 10);
static_assert(offsetof(WorkRecommendationRecord, PROC) == 20);
static_assert(offsetof(WorkRecommendationRecord, DATE) == 40);
static_assert(offsetof(WorkRecommendationRecord, COMMENT) == 44);

static_assert(sizeof(MergeRecord) == 427);
static_assert(offsetof(MergeRecord, CUSTID) == 0);
static_assert(offsetof(MergeRecord, LNAME) == 10);
static_assert(offsetof(MergeRecord, FNAME) == 30);
static_assert(offsetof(MergeRecord, ADDRESS1) == 50);
static_assert(offsetof(MergeRecord, ADDRESS2) == 90);
static_assert(offsetof(MergeRecord, CITY) == 130);
static_assert(offsetof(MergeRecord, STATE) == 170);
static_assert(offsetof(MergeRecord, ZIP) == 172);
static_assert(offsetof(MergeRecord, COUNTY) == 182);
static_assert(offsetof(MergeRecord, HPHONE) == 202);
static_assert(offsetof(MergeRecord, WPHONE) == 217);
static_assert(offsetof(MergeRecord, CONTACTAGN) == 237);
static_assert(offsetof(MergeRecord, SOURCE) == 241);
static_assert(offsetof(MergeRecord, WONUMBER) == 261);
static_assert(offsetof(MergeRecord, SCHEDDATE) == 271);
static_assert(offsetof(MergeRecord, SCHEDTIME) == 275);
// Offsets above 255 use both bytes in the layout: 1B 01 there is 0x011B, or 283.
static_assert(offsetof(MergeRecord, SCHDTIME2) == 283);
static_assert(offsetof(MergeRecord, COMPLDATE) == 291);
static_assert(offsetof(MergeRecord, TECH) == 295);
static_assert(offsetof(MergeRecord, JOBCODE) == 315);
static_assert(offsetof(MergeRecord, AMNTDUE) == 335);
static_assert(offsetof(MergeRecord, RCMNDPROC) == 343);
static_assert(offsetof(MergeRecord, RCMNDDATE) == 363);
static_assert(offsetof(MergeRecord, RCMNDCMNT) == 367);

} // namespace qz::app
