/*
 * Fills one merge row from three records: texts are clipped and stored at the row's width, phones
 * pass through patterns, serial dates are split into day, month and year, and times become text.
 * It reads no file and writes none; the caller adds the finished row.
 */
#include "app/batch/MergeRow.h"

#include "platform/core/DateTime.h"
#include "platform/core/Picture.h"
#include "platform/core/Text.h"

#include <cstring>
#include <string>
#include <string_view>

namespace qz::app {

namespace {

// The phones keep their patterns; a blank phone stays blank rather than becoming "(   )".
constexpr char kHomePhone[] = "p(###) ###-####pb";
constexpr char kWorkPhoneRead[] = "p(###) ###-#### <<<#p";
constexpr char kWorkPhoneWritten[] = "p(###) ###-#### XXXXpb";
// No time (0) is blank, not midnight.
constexpr char kTime[] = "t1b";

// The view covers the whole fixed-width field, trailing blanks included.
template <size_t N> std::string_view textOf(const uint8_t (&field)[N]) {
    return {reinterpret_cast<const char*>(field), N};
}

// Assignment cuts a text to the narrower field.
template <size_t N> void put(uint8_t (&field)[N], std::string_view text) {
    // Trailing blanks are clipped first, so that just the text itself counts against the field's
    // width.
    storeField(field, N, clip(text));
}

void putDate(PackedDate& date, int32_t serial) {
    const CivilDate civil = civilDate(serial);
    date.day = uint8_t(civil.day);
    date.month = uint8_t(civil.month);
    date.year = uint16_t(civil.year);
}

// The text read back through one pattern and shown through another.
std::string repattern(std::string_view stored, const char* read, const char* written) {
    // When the stored text does not fit the read pattern, what parse left in raw is dropped and
    // the clipped text itself goes through the written pattern, so an odd phone is still passed
    // on.
    std::string raw;
    if (parse(Picture::fromText(read), stored, raw) != kPictureOk) raw = clip(stored);
    return format(Picture::fromText(written), std::string_view(raw));
}

std::string timeText(int32_t serial) {
    // The cast picks the numeric form of format; repattern passes a string_view to get the text
    // form.
    return format(Picture::fromText(kTime), double(serial));
}

} // namespace

void buildMergeRow(const CustomerRecord& c, const WorkOrderRecord& w,
                   const WorkRecommendationRecord& r, MergeRecord& m) {
    // The merge reuses one row buffer for its customers, so a byte that nothing below writes holds
    // a blank rather than a leftover of the previous row.
    std::memset(&m, ' ', sizeof m);
    put(m.CUSTID, textOf(c.CUSTOMER_ID));
    put(m.LNAME, textOf(c.LASTNAME));
    put(m.FNAME, textOf(c.FIRSTNAME));
    put(m.ADDRESS1, textOf(c.ADDRESS_1));
    put(m.ADDRESS2, textOf(c.ADDRESS_2));
    put(m.CITY, textOf(c.CITY));
    put(m.STATE, textOf(c.STATE));
    put(m.ZIP, textOf(c.ZIP));
    put(m.COUNTY, textOf(c.COUNTY));
    put(m.HPHONE, repattern(textOf(c.HOME_PHONE), kHomePhone, kHomePhone));
    put(m.WPHONE, repattern(textOf(c.WORK_PHONE), kWorkPhoneRead, kWorkPhoneWritten));
    putDate(m.CONTACTAGN, c.CONTACTAGAIN);
    put(m.SOURCE, textOf(c.SOURCE));
    put(m.WONUMBER, textOf(w.WO_NUMBER));
    putDate(m.SCHEDDATE, w.SCHEDULED_DATE);
    put(m.SCHEDTIME, timeText(w.SCHEDULED_TIME));
    put(m.SCHDTIME2, timeText(w.TIME2));
    putDate(m.COMPLDATE, w.COMPLETEDDATE);
    put(m.TECH, textOf(w.TECHNICIAN));
    put(m.JOBCODE, textOf(w.JOBCODE));
    m.AMNTDUE = w.AMOUNTDUE;
    put(m.RCMNDPROC, textOf(r.PROC));
    putDate(m.RCMNDDATE, r.DATE);
    put(m.RCMNDCMNT, textOf(r.COMMENT));
}

} // namespace qz::app
