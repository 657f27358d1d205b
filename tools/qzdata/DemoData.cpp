/*
 * Fills the application's global record buffers with made-up but mutually consistent records,
 * picking from the fixed tables below with a seeded generator. The buffers also carry data between
 * calls: fillWorkOrder reads the customer left in CUS, and fillDetail and fillRecommendation read
 * the order left in WRK. So a customer comes first, then an order, then its lines and
 * recommendations, and the order's amount due is complete only after its last line. The random
 * draws share one state, so adding, dropping or moving a draw changes the values that follow it.
 */
#include "tools/qzdata/DemoData.h"

#include "app/data/Files.h"
#include "app/data/Records.h"
#include "app/data/WorkOrderNumbering.h"
#include "platform/core/DateTime.h"
#include "platform/core/Text.h"

#include <cstdio>
#include <cstring>

namespace qz::qzdata {
namespace {

using namespace qz::app;

// pick reduces a draw by the table's length, so adding, removing or reordering entries here or in
// the other picked tables changes the data a given seed produces.
constexpr const char* kFirstNames[] = {
    "James",  "Mary",    "Robert",  "Patricia", "John",    "Jennifer", "Michael", "Linda",
    "David",  "Barbara", "William", "Susan",    "Richard", "Jessica",  "Joseph",  "Sarah",
    "Thomas", "Karen",   "Charles", "Nancy",    "Daniel",  "Lisa",     "Matthew", "Betty",
    "Mark",   "Sandra",  "Donald",  "Ashley",   "Steven",  "Dorothy",  "Paul",    "Kimberly",
    "Andrew", "Emily",   "Joshua",  "Donna",    "Kenneth", "Michelle", "Kevin",   "Carol",
    "Brian",  "Amanda",  "George",  "Melissa",  "Edward",  "Deborah",  "Ronald",  "Stephanie",
    "Gary",   "Rebecca", "Eric",    "Laura",    "Peter",   "Helen",    "Frank",   "Ruth",
    "Walter", "Joyce",   "Harold",  "Evelyn"};
constexpr const char* kLastNames[] = {
    "Smith",    "Johnson",  "Williams",   "Brown",     "Jones",    "Miller",   "Davis",
    "Wilson",   "Anderson", "Taylor",     "Thomas",    "Moore",    "Martin",   "Jackson",
    "Thompson", "White",    "Harris",     "Clark",     "Lewis",    "Robinson", "Walker",
    "Young",    "Allen",    "King",       "Wright",    "Scott",    "Hill",     "Green",
    "Adams",    "Baker",    "Nelson",     "Carter",    "Mitchell", "Roberts",  "Turner",
    "Phillips", "Campbell", "Parker",     "Evans",     "Edwards",  "Collins",  "Stewart",
    "Morris",   "Rogers",   "Reed",       "Cook",      "Morgan",   "Bell",     "Murphy",
    "Bailey",   "Cooper",   "Richardson", "Cox",       "Howard",   "Ward",     "Peterson",
    "Gray",     "Watson",   "Brooks",     "Kelly",     "Sanders",  "Price",    "Bennett",
    "Wood",     "Barnes",   "Ross",       "Henderson", "Coleman",  "Jenkins",  "Perry",
    "Powell",   "Long",     "Patterson",  "Hughes",    "Flores",   "Butler",   "Simmons",
    "Foster",   "Bryant",   "Russell"};
constexpr const char* kStreets[] = {
    "Maple",   "Oak",     "Cedar",    "Elm",     "Willow",   "Birch",    "Pine",     "Spruce",
    "Hickory", "Walnut",  "Chestnut", "Poplar",  "Aspen",    "Juniper",  "Laurel",   "Magnolia",
    "Meadow",  "Orchard", "Ridge",    "Valley",  "Hillside", "Lakeview", "Brook",    "Mill",
    "Church",  "School",  "Park",     "Spring",  "Sunset",   "Highland", "Forest",   "Prairie",
    "Harbor",  "Garden",  "Quarry",   "Fox Run", "Heron",    "Kestrel",  "Larkspur", "Thistle"};
constexpr const char* kStreetKinds[] = {"Street", "Avenue", "Road",  "Lane",    "Drive",
                                        "Court",  "Way",    "Place", "Terrace", "Circle"};
// Kept as one row so that a customer's city, county, zip and phone area agree.
struct Town {
    const char* name;
    const char* county;
    const char* zip;
    const char* area;
};
constexpr Town kTowns[] = {
    {"Ashcombe", "Wexley", "47101", "555"},        {"Briarton", "Wexley", "47104", "555"},
    {"Cobble Ferry", "Wexley", "47112", "555"},    {"Dunmore Heights", "Halvern", "47203", "556"},
    {"Elkwater", "Halvern", "47210", "556"},       {"Fennick", "Halvern", "47215", "556"},
    {"Glenhollow", "Marrow", "47302", "557"},      {"Harlow Springs", "Marrow", "47307", "557"},
    {"Ivory Bend", "Marrow", "47311", "557"},      {"Juniper Flats", "Tollan", "47405", "558"},
    {"Kestrel Point", "Tollan", "47409", "558"},   {"Lindenvale", "Tollan", "47418", "558"},
    {"Millbrook Ridge", "Ostrey", "47501", "559"}, {"North Quillan", "Ostrey", "47506", "559"},
    {"Pell Crossing", "Ostrey", "47512", "559"},   {"Rookwood", "Ostrey", "47520", "559"}};
constexpr const char* kState = "NS";
constexpr const char* kUnits[] = {"Apt 2", "Apt 4B", "Unit 11", "Suite 200", "Apt 7", "Rear"};
constexpr const char* kSources[] = {"Yellow Pages", "Referral",   "Newspaper ad",    "Radio",
                                    "Mailer",       "Truck sign", "Repeat customer", "Home show"};
constexpr const char* kEnteredBy[] = {"ANNE", "BRENDA", "CARL", "DIANE"};
constexpr const char* kTechnicianFirst[] = {"Alan",  "Bruce", "Curtis", "Dale",  "Earl",
                                            "Floyd", "Glenn", "Hank",   "Irwin", "Jerry",
                                            "Keith", "Lloyd", "Marvin", "Neil",  "Oscar"};
constexpr const char* kTechnicianLast[] = {"Brooks", "Dalton", "Fisher", "Hale",   "Kemp",
                                           "Lowry",  "Mercer", "Nash",   "Porter", "Quinn",
                                           "Rowe",   "Sutton", "Tate",   "Vance",  "Wade"};
constexpr const char* kJobCodes[] = {"Residential duct cleaning",
                                     "Furnace tune-up",
                                     "Dryer vent cleaning",
                                     "Air conditioner service",
                                     "Chimney inspection",
                                     "Commercial duct cleaning",
                                     "Filter replacement",
                                     "Mold treatment",
                                     "Emergency call",
                                     "Estimate"};
constexpr const char* kNotes[] = {
    "Call before arriving; dog in the yard.",
    "Customer asked for the same technician as last time.",
    "Access through the side gate. Code 2468.",
    "Basement stairs are steep, bring the short ladder.",
    "Pay by check on completion.",
    "Second floor returns were blocked by furniture; customer will move it.",
    "Elderly customer, please allow extra time.",
    "Park on the street, the driveway is shared.",
    "Leave the invoice in the mailbox if nobody is home.",
    "Reported a rattling noise from the blower motor."};
constexpr const char* kRecommendations[] = {
    "Clean again next year; heavy dust load.", "Replace the blower belt at the next visit.",
    "Install a return air filter grille.",     "Seal the leaking joint above the furnace.",
    "Check the dryer vent every six months.",  "Consider a UV light for the coil.",
    "Inspect the chimney cap after winter.",   "Replace the humidifier pad in the fall."};
// The type text matters beyond display: fillProcedure gives commission only to rows whose type is
// exactly "Charge".
struct Procedure {
    const char* code;
    const char* description;
    const char* type;
    double amount;
};
constexpr Procedure kProcedures[] = {
    {"DUCT-RES", "Residential duct cleaning, up to 10 vents", "Charge", 189.00},
    {"DUCT-VENT", "Additional vent cleaned", "Charge", 12.50},
    {"DUCT-COM", "Commercial duct cleaning, per hour", "Charge", 95.00},
    {"DRYER", "Dryer vent cleaning", "Charge", 79.00},
    {"FURN-TUNE", "Furnace tune-up and safety check", "Charge", 89.00},
    {"AC-SERV", "Air conditioner service", "Charge", 99.00},
    {"FILTER", "Filter replacement, standard", "Charge", 18.75},
    {"FILTER-HEPA", "Filter replacement, HEPA", "Charge", 46.00},
    {"CHIM-INSP", "Chimney inspection", "Charge", 65.00},
    {"CHIM-CAP", "Chimney cap installed", "Charge", 129.00},
    {"MOLD", "Mold treatment, per system", "Charge", 149.00},
    {"UV-LIGHT", "UV light installed at the coil", "Charge", 239.00},
    {"BELT", "Blower belt replaced", "Charge", 34.50},
    {"SEAL", "Duct joint sealed", "Charge", 42.00},
    {"TRIP", "Trip charge", "Charge", 25.00},
    {"EST", "Estimate visit", "Charge", 0.00},
    {"PAYMENT", "Payment received", "Payment", 0.00},
    {"DISCOUNT", "Senior or repeat customer discount", "Adjustment", -15.00}};
// below(15) yields 0 to 14, so "TRIP" is the last row that can be drawn and "EST", "PAYMENT" and
// "DISCOUNT" stay out of work order lines. A new billable row must go before "EST", and this count
// must grow with it.
constexpr size_t kChargeProcedures = 15; // the first ones are what a technician performs

// Takes the length from the array itself, so a field whose size changes in the record needs no
// change here.
template <size_t N> void put(uint8_t (&field)[N], std::string_view text) {
    storeField(field, N, text);
}

// The width is a minimum, padded with zeros: 'C', 42 and 6 give "C000042", while a longer number
// is written in full.
std::string numbered(char prefix, uint32_t number, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%c%0*u", prefix, digits, number);
    return text;
}

// The upper digits of local pick an exchange from 200 to 999 and the last four the line number:
// area "555" with 1234567 gives 123, then 323, so "(555) 323-4567". Values of 8000000 and above
// wrap round to exchanges already used.
std::string phone(const char* area, uint32_t local) {
    char text[20];
    std::snprintf(text, sizeof text, "(%s) %03u-%04u", area, 200 + local / 10000 % 800,
                  local % 10000);
    return text;
}

int32_t timeOfDay(int hour, int minute) {
    return timeSerial(hour, minute, 0);
}

} // namespace

// Each call moves the state by one fixed step and scrambles only a copy of it. The arithmetic
// relies on unsigned 64-bit wraparound.
uint64_t DemoData::next() {
    // splitmix64: a fixed, portable sequence for every seed.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// An n of 0 returns 0 without using a draw, which also avoids a division by zero; any other n,
// even 1, uses exactly one.
uint32_t DemoData::below(uint32_t n) {
    return n ? uint32_t(next() % n) : 0;
}

// The draw is 0 to 99, so 0 percent never succeeds and 100 always does; both still use up a draw.
bool DemoData::chance(uint32_t percent) {
    return below(100) < percent;
}

// A fixed day instead of the clock, so the data does not depend on when it is generated.
int32_t DemoData::referenceDate() {
    return dateSerial(2000, 6, 30);
}

size_t DemoData::procedureCount() const {
    return std::size(kProcedures);
}

// Uses no draws, so the price list is the same for every seed. The index is not checked and must
// be below procedureCount().
void DemoData::fillProcedure(size_t index) {
    const Procedure& p = kProcedures[index];
    std::memset(&PRO, ' ', sizeof PRO);
    put(PRO.PROC, p.code);
    put(PRO.DESCRIPTION, p.description);
    put(PRO.TYPE, p.type);
    // Charges get commissions of 5, 7, 9, 11 and 13 across the levels. The bonus runs from 2 to 6
    // percent of the price, 3.78 to 11.34 for the 189.00 duct cleaning, and is zero for free rows
    // and for the negative discount.
    for (int level = 0; level < 5; ++level) {
        PRO.COMMISSION[level] = std::strcmp(p.type, "Charge") == 0 ? 5 + 2 * level : 0;
        PRO.BONUS[level] = p.amount > 0 ? p.amount * (0.02 + 0.01 * level) : 0.0;
    }
    PRO.AMOUNT = p.amount;
}

// Depends on the index alone, so fillWorkOrder can name a technician without reading the employee
// record. Since 7 shares no factor with 15, each run of 15 indexes uses every last name once, and
// the next run shifts them by one: 0 is "Alan Brooks", 15 is "Alan Dalton". Names repeat only from
// index 225; changing the table lengths can break this.
std::string DemoData::employeeName(size_t index) {
    const size_t first = index % std::size(kTechnicianFirst);
    const size_t last =
        (index * 7 + index / std::size(kTechnicianFirst)) % std::size(kTechnicianLast);
    return std::string(kTechnicianFirst[first]) + " " + kTechnicianLast[last];
}

void DemoData::fillEmployee(size_t index) {
    std::memset(&EMP, ' ', sizeof EMP);
    put(EMP.NAME, employeeName(index));
    EMP.BONUSLEVEL = uint8_t(below(6));
    EMP.COMMISIONLEVEL = uint8_t(below(6));
}

void DemoData::fillCustomer(uint32_t number) {
    const Town& town = kTowns[below(std::size(kTowns))];
    // Space bytes are blank text but not zero in a number, so numeric fields need their own
    // assignment below.
    std::memset(&CUS, ' ', sizeof CUS);
    put(CUS.CUSTOMER_ID, numbered('C', number, 6));
    put(CUS.FIRSTNAME, pick(kFirstNames));
    put(CUS.LASTNAME, pick(kLastNames));
    // House numbers run from 10 to 9999.
    put(CUS.ADDRESS_1,
        std::to_string(10 + below(9990)) + " " + pick(kStreets) + " " + pick(kStreetKinds));
    put(CUS.ADDRESS_2, chance(12) ? pick(kUnits) : "");
    put(CUS.CITY, town.name);
    put(CUS.STATE, kState);
    put(CUS.ZIP, town.zip);
    put(CUS.HOME_PHONE, phone(town.area, below(8000000)));
    if (chance(40)) {
        char extension[8] = "";
        // The extension, 1 to 999, is right-aligned in four places after a space, so it always
        // adds five characters to the number.
        if (chance(50)) std::snprintf(extension, sizeof extension, " %4u", below(999) + 1);
        put(CUS.WORK_PHONE, phone(town.area, below(8000000)) + extension);
    } else {
        put(CUS.WORK_PHONE, "");
    }
    put(CUS.COUNTY, town.county);
    CUS.REFERRAL = chance(20);
    // Falls 0 to 1459 days before the reference date, never after it; fillWorkOrder counts on this
    // for its range of days.
    const int32_t entered = referenceDate() - int32_t(below(4 * 365));
    CUS.ENTERYDATE = entered;
    // Zero stands for no contact planned; otherwise the day is 0 to 364 days after the reference
    // date.
    CUS.CONTACTAGAIN = chance(35) ? referenceDate() + int32_t(below(365)) : 0;
    put(CUS.ENTEREDBY, pick(kEnteredBy));
    // A set REFERRAL flag forces this text, but the table can also yield it when the flag is
    // clear.
    put(CUS.SOURCE, CUS.REFERRAL ? "Referral" : pick(kSources));
}

// Technicians are drawn from indexes 0 to employees - 1, so employees should be the number of
// employee records filled from index 0 up. With 0, the name for index 0 is used.
void DemoData::fillWorkOrder(uint32_t number, size_t employees) {
    // Zeroed, not blanked like the other records, so the completion date and time stay 0 unless
    // the order is completed.
    std::memset(&WRK, 0, sizeof WRK);
    put(WRK.WO_NUMBER, workOrderNumberText(number)); // as the work order form numbers them
    std::memcpy(WRK.CUSTOMERID, CUS.CUSTOMER_ID, sizeof WRK.CUSTOMERID);
    const int32_t entered = CUS.ENTERYDATE;
    // Work can fall from the entry day to 44 days past the reference date, or 45 when a Sunday
    // moves to Monday. A customer entered 100 days before it has a span of 145, so offsets 0 to
    // 144. The fallback to 1 keeps a late entry date from becoming a huge unsigned range.
    const int32_t span = referenceDate() + 45 - entered;
    int32_t day = entered + int32_t(below(uint32_t(span > 1 ? span : 1)));
    if (dayOfWeek(day) == 0) ++day; // no work on Sundays
    WRK.SCHEDULED_DATE = day;
    const int hour = 8 + int(below(9));
    WRK.SCHEDULED_TIME = timeOfDay(hour, chance(50) ? 0 : 30);
    put(WRK.TECHNICIAN, employeeName(below(uint32_t(employees))));
    put(WRK.JOBCODE, pick(kJobCodes));
    WRK.ADC = chance(60);
    const bool future = day > referenceDate();
    // One roll decides the status. Up to and including the reference date, 78 percent are
    // completed, 12 open and 10 cancelled; later work is 92 percent open and 8 cancelled, never
    // completed.
    const uint32_t roll = below(100);
    const char* status = future ? (roll < 92 ? "Open" : "Cancelled")
                                : (roll < 78   ? "Completed"
                                   : roll < 90 ? "Open"
                                               : "Cancelled");
    put(WRK.STATUS, status);
    if (std::strcmp(status, "Completed") == 0) {
        WRK.COMPLETEDDATE = day;
        // Ends on a quarter hour, one to three hours after the starting hour: a 9:30 start ends
        // between 10:00 and 12:45. The latest possible end is 19:45, so the completion day is
        // always the scheduled one.
        WRK.TIME2 = timeOfDay(hour + 1 + int(below(3)), int(below(4)) * 15);
    }
    WRK.INVOICESALE = chance(30);
    WRK.INVOICED = 0;
    // fillDetail adds to this total, so it has to start from zero for each order.
    WRK.AMOUNTDUE = 0.0;
    // The note has its own buffer, which clearing WRK does not touch; without this, an order with
    // no note would keep the previous one's.
    std::memset(WRK_COMMENT.buffer, ' ', WRK_COMMENT.size);
    if (chance(45)) {
        std::string note = pick(kNotes);
        if (chance(30)) note += std::string(" ") + pick(kNotes);
        storeField(reinterpret_cast<uint8_t*>(WRK_COMMENT.buffer), WRK_COMMENT.size, note);
    }
}

// Call once per line, since each call adds to WRK.AMOUNTDUE. Procedures are drawn independently,
// so one order may list the same one twice.
void DemoData::fillDetail(uint8_t item) {
    const Procedure& p = kProcedures[below(kChargeProcedures)];
    std::memset(&WDT, ' ', sizeof WDT);
    std::memcpy(WDT.WO_NUMBER, WRK.WO_NUMBER, sizeof WDT.WO_NUMBER);
    std::memcpy(WDT.TECHNICIAN, WRK.TECHNICIAN, sizeof WDT.TECHNICIAN);
    std::memcpy(WDT.CUSTOMER_ID, WRK.CUSTOMERID, sizeof WDT.CUSTOMER_ID);
    WDT.ITEMNUMBER = item;
    put(WDT.PROC, p.code);
    // Additional vents come in quantities of 1 to 8, everything else 1 or 2.
    const double quantity = std::strcmp(p.code, "DUCT-VENT") == 0 ? 1 + below(8) : 1 + below(2);
    WDT.QUANTITY = quantity;
    put(WDT.DESCRIPTION, p.description);
    WDT.CHARGE = p.amount;
    // Only the leading bytes are compared, because the field is wider than its text or exactly as
    // long, with no terminator to rely on.
    const bool cancelled = std::memcmp(WRK.STATUS, "Cancelled", 9) == 0;
    // Most completed work is paid on the spot; some stays due and ages.
    const bool due = !cancelled && (std::memcmp(WRK.STATUS, "Open", 4) == 0 || chance(25));
    if (due) WRK.AMOUNTDUE = WRK.AMOUNTDUE + quantity * p.amount;
}

void DemoData::fillRecommendation() {
    const Procedure& p = kProcedures[below(kChargeProcedures)];
    std::memset(&WRC, ' ', sizeof WRC);
    std::memcpy(WRC.WORKORDER_NUMBER, WRK.WO_NUMBER, sizeof WRC.WORKORDER_NUMBER);
    std::memcpy(WRC.CUSTOMER_ID, WRK.CUSTOMERID, sizeof WRC.CUSTOMER_ID);
    put(WRC.PROC, p.code);
    // 182 days is exactly 26 weeks and keeps the weekday, while 365 moves it on by one, so a
    // Saturday job can lead to a Sunday date.
    WRC.DATE = WRK.SCHEDULED_DATE + int32_t(chance(50) ? 182 : 365);
    put(WRC.COMMENT, pick(kRecommendations));
}

} // namespace qz::qzdata
