// The reports of the catalogue over real Stormbay files, read back from their PDF pages.
#include "app/data/Files.h"
#include "app/data/RecordImage.h"
#include "app/data/UseCounts.h"
#include "app/procedures/CallWords.h"
#include "app/procedures/Procedures.h"
#include "app/reports/Criteria.h"
#include "app/reports/CustomerList.h"
#include "app/reports/ReportCatalogue.h"
#include "app/reports/WorkOrderOptions.h"
#include "app/reports/WorkOrderReports.h"
#include "platform/ui/Window.h"
#include "tests/ui/UiTestSupport.h"

#include <QAbstractButton>

#include "platform/core/DateTime.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"
#include "tests/forms/support/AppFixture.h"
#include "tests/reports/ReportPages.h"

#include <QDir>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>

namespace qz::app {
namespace {

using test::PdfWord;

// Serial day number in the files' own date count, where 72686 is 31 December 1999, so a difference
// of one is one day. Switching a date box off leaves this day as the range end, which the window
// checks further down expect as 72680.
constexpr int32_t kChristmas1999 = 72680;

// The width N is deduced from the array itself, so a caller cannot pass a wrong field size, and a
// plain pointer does not compile.
template <size_t N> void put(uint8_t (&field)[N], std::string_view text) {
    storeField(field, N, text);
}

// A final line break adds no empty last entry, and empty text gives an empty list. A form feed is
// no line break here, so it stays at the front of the first line of the next page.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Splits on runs of white space, so the column gaps of the page layout vanish and a blank column
// leaves no word at all. A form feed counts as white space too, which keeps the first word of a
// new page clean.
std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The work-order numbers in the order printed: the first word of lines starting with "W0".
std::vector<std::string> printedNumbers(const std::string& text) {
    std::vector<std::string> numbers;
    for (const std::string& line : lines(text)) {
        const auto w = wordsOf(line);
        // rfind with position 0 tests the start of the word and nothing further. The tests
        // therefore number their work orders W01 to W08 or W000 to W089; one called W10 would be
        // passed over.
        if (!w.empty() && w[0].rfind("W0", 0) == 0) numbers.push_back(w[0]);
    }
    return numbers;
}

// Each test writes its records through add and its wrappers, sets the global Criteria where it
// needs to, prints with run and checks the text returned or the word positions from words. Both
// readings come from the same file, pdf_, so words speaks of the latest run. A test must add its
// records before the run that should show them, though it may add more and run again.
class CatalogueTest : public test::FilesFixture {
protected:
    void SetUp() override {
        FilesFixture::SetUp();
        // Criteria is one global for the whole program, so without this reset a range set by an
        // earlier test would still limit the reports of the next one.
        setInitialCriteria();
        // Each use is paired with a leave, so the use counts are even again before the test
        // starts. The option window test relies on this when it expects the count of the
        // work-order file to return to 0.
        for (FileDeclaration* f : {&CustomerFile, &WorkOrderFile, &WorkDetailFile,
                                   &WorkRecommendationFile, &ProcedureFile, &EmployeeFile}) {
            useFile(*f); // an absent file is made empty at its first open
            leaveFile(*f);
        }
        pdf_ = QDir::current().filePath(QStringLiteral("report.pdf"));
    }
    void TearDown() override {
        // The stations go before the base class tears down its files. As members they would
        // otherwise live until the test object is destroyed, which is after TearDown.
        stations_.clear();
        FilesFixture::TearDown();
    }

    // Adds a record through another station; fill sees it blank.
    template <class Record>
    void add(FileDeclaration& file, const std::function<void(Record&)>& fill) {
        // One station per file, found by the address of its declaration and kept for the whole
        // test. Later records of the same file go through the same station and the same buffer.
        auto& station = stations_[&file];
        if (!station) station = std::make_unique<test::Station>(file);
        // The buffer still holds the record added before, so clearing it keeps, for example, the
        // ADDRESS_2 of one customer out of the next.
        clearRecord(station->decl);
        // The compiler cannot check this cast: Record must be the record type that belongs to the
        // file passed in, as the wrappers below pair them.
        fill(*reinterpret_cast<Record*>(station->buffer.data()));
        files::add(station->decl);
        // A fatal assertion leaves just this function. The test is marked as failed, but the
        // caller goes on with its next line.
        ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    }
    // Fills enough for a list line and a label. The more callback runs last, so it can overwrite
    // any default as well as fill further fields.
    void customer(const char* id, const char* last,
                  std::function<void(CustomerRecord&)> more = {}) {
        add<CustomerRecord>(CustomerFile, [&](CustomerRecord& c) {
            put(c.CUSTOMER_ID, id);
            put(c.FIRSTNAME, "Pat");
            put(c.LASTNAME, last);
            put(c.ADDRESS_1, "1 Main Street");
            put(c.CITY, "Fennick");
            put(c.STATE, "NS");
            put(c.ZIP, "47215");
            if (more) more(c);
        });
    }
    // A completed work order of customer C1 scheduled in 1999.
    void workOrder(const char* number, std::function<void(WorkOrderRecord&)> more = {}) {
        add<WorkOrderRecord>(WorkOrderFile, [&](WorkOrderRecord& w) {
            put(w.WO_NUMBER, number);
            put(w.CUSTOMERID, "C1");
            // These defaults pass the reports' initial limits: the scheduled day lies before the
            // end of 1999, the completed date is set and the amount is above the minimum of 0.01.
            // A test that changes one field thus tests that field alone.
            w.SCHEDULED_DATE = 72500;
            w.COMPLETEDDATE = 72501;
            put(w.TECHNICIAN, "Earl Vance");
            put(w.STATUS, "Completed");
            w.AMOUNTDUE = 10;
            if (more) more(w);
        });
    }
    // Adds one charge line to a work order, with the procedure code doubling as the description.
    // The technician here belongs to the line and is separate from the one on the work order, so a
    // test that changes one has to pass the other as well.
    void line(const char* number, uint8_t item, const char* proc, double quantity, double charge,
              const char* technician = "Earl Vance") {
        add<WorkDetailRecord>(WorkDetailFile, [&](WorkDetailRecord& d) {
            put(d.WO_NUMBER, number);
            put(d.TECHNICIAN, technician);
            put(d.CUSTOMER_ID, "C1");
            d.ITEMNUMBER = item;
            put(d.PROC, proc);
            put(d.DESCRIPTION, proc);
            d.QUANTITY = quantity;
            d.CHARGE = charge;
        });
    }

    // The report's PDF as laid-out text; empty when it selected nothing.
    std::string run(const ReportDefinition& report) {
        // Removes the PDF of the run before. If the new report selects nothing, words would
        // otherwise read the old pages as if they were the new ones.
        QFile::remove(pdf_);
        if (!test::runToPdf(report, pdf_)) return {};
        return test::pdfLayoutText(pdf_);
    }
    // Gives positions as well as text, for checks of columns and line spacing that the laid-out
    // text cannot settle. Call it after a run that printed something.
    std::vector<PdfWord> words() const { return test::pdfWords(pdf_); }

    QString pdf_;

private:
    std::map<FileDeclaration*, std::unique_ptr<test::Station>> stations_;
};

// --- accounts receivable ---------------------------------------------------------------

TEST_F(CatalogueTest, ReceivablesAgeEachAmountIntoOneBucketAgainstToday) {
    customer("C1", "Adams");
    const int32_t t = todaySerial();
    struct Case {
        const char* number;
        int32_t completed;
        double amount;
        int bucket; // 0 current, 1 30 days, 2 60 days, 3 90 days
    };
    // The pairs sit on both sides of each limit: 30 days old is still current and 31 is not, 60
    // and 61 part the second bucket from the third, 90 and 91 the third from the last. A completed
    // date in the future, t + 9, counts as current. The amounts all differ, so each can be found
    // on the page by its text.
    const Case cases[] = {
        {"W01", t - 30, 101, 0}, {"W02", t - 31, 102, 1},  {"W03", t - 60, 103, 1},
        {"W04", t - 61, 104, 2}, {"W05", t - 90, 105, 2},  {"W06", t - 91, 106, 3},
        {"W07", t + 9, 107, 0},  {"W08", t - 200, 108, 3},
    };
    for (const Case& c : cases)
        workOrder(c.number, [&](WorkOrderRecord& w) {
            w.COMPLETEDDATE = c.completed;
            w.AMOUNTDUE = c.amount;
        });
    ASSERT_FALSE(run(kReceivablesReport).empty());

    // A number's right edge lies inside the column of its bucket, the amount again in "Total".
    const double bucketEnds[] = {6950, 7680, 8400, 9100};
    std::map<std::string, std::vector<int>> columns; // amount -> columns it shows in
    for (const PdfWord& w : words()) {
        // Skips the heading area at the top of the page and every word without a decimal point,
        // which leaves the amounts.
        if (w.top < 1250 || w.text.find('.') == std::string::npos) continue;
        // Counts the bucket ends at or below the word's right edge. A right edge of 7000 is past
        // 6950 but not 7680 and gives column 1; one of 9200 is past all four and gives 4, the
        // Total column.
        const int column =
            int(std::upper_bound(std::begin(bucketEnds), std::end(bucketEnds), w.right) -
                std::begin(bucketEnds));
        columns[w.text].push_back(column);
    }
    double sums[5] = {};
    for (const Case& c : cases) {
        const std::string amount = std::to_string(int(c.amount)) + ".00";
        SCOPED_TRACE(c.number);
        // Once in its bucket, once in Total, once more in the grand footer's sums.
        EXPECT_EQ(columns[amount], (std::vector<int>{c.bucket, 4}));
        // Builds the grand sums alongside: 101 + 107 = 208 current, 205, 209 and 214 in the later
        // buckets, 836 in Total. None of them equals a single amount from 101 to 108, so a sum
        // cannot be mistaken for a work order's own figure.
        sums[c.bucket] += c.amount;
        sums[4] += c.amount;
    }
    // Each sum has to appear exactly once and in its own column. A second printing, or a shift to
    // a neighbouring bucket, changes the list and fails.
    for (int b = 0; b < 5; ++b) {
        char sum[32];
        std::snprintf(sum, sizeof sum, "%.2f", sums[b]);
        EXPECT_EQ(columns[sum], (std::vector<int>{b})) << "the grand sum of column " << b;
    }
}

TEST_F(CatalogueTest, ReceivablesLeaveOutUncompletedAndZeroAmountsUnlessTheMinimumIsZero) {
    customer("C1", "Adams");
    workOrder("W01", [](WorkOrderRecord& w) { w.AMOUNTDUE = 11; });
    workOrder("W02", [](WorkOrderRecord& w) {
        w.COMPLETEDDATE = 0; // no completed date
        w.AMOUNTDUE = 22;
    });
    workOrder("W03", [](WorkOrderRecord& w) { w.AMOUNTDUE = 0; });
    // Prints the report anew with the Criteria of the moment at each call. A work order's line is
    // known by the slash in its first word, a date, and its last word is the amount in Total.
    const auto listed = [this] {
        std::vector<std::string> amounts;
        for (const std::string& l : lines(run(kReceivablesReport))) {
            const auto w = wordsOf(l);
            if (w.size() > 3 && w[0].find('/') != std::string::npos) amounts.push_back(w.back());
        }
        return amounts;
    };
    EXPECT_EQ(listed(), (std::vector<std::string>{"11.00"})); // minimum 0.01
    Criteria.MinimumDue = 0;
    // A zero amount prints blank in its columns ("B" pictures) but the line is there.
    const auto withZero = listed();
    // W01 and W03 are listed; W02 stays out because a minimum of 0 does not excuse the absent
    // completed date. Just the number of lines is compared, as the last word of a line with blank
    // amounts is some other column.
    EXPECT_EQ(withZero.size(), 2u);
}

// "Sched Date" off: its range still ends the receivables and the by-technician report, on 31
// December 1999 at first and on 25 December 1999 once the box went on and off.
TEST_F(CatalogueTest, TheScheduledRangeBoundsEvenWithItsBoxOff) {
    customer("C1", "Adams");
    const struct {
        const char* number;
        int32_t scheduled;
    } orders[] = {{"W01", kChristmas1999},
                  {"W02", kChristmas1999 + 1},
                  {"W03", LastDayOf1999},
                  {"W04", LastDayOf1999 + 1}};
    // The four dates are the two possible range ends and the day after each, so an end that is off
    // by one day shows up as a date too many or too few.
    for (const auto& o : orders)
        workOrder(o.number, [&](WorkOrderRecord& w) { w.SCHEDULED_DATE = o.scheduled; });

    for (const ReportDefinition* report : {&kReceivablesReport, &kTechnicianReport}) {
        SCOPED_TRACE(report->name);
        // The first report leaves its changed Scheduled range behind, so the second needs the
        // initial criteria again for its first check.
        setInitialCriteria();
        // Both print the scheduled date on each line, 12/25/99 as "12/25/99".
        const auto dates = [&] {
            std::vector<std::string> found;
            for (const std::string& l : lines(run(*report)))
                for (const std::string& w : wordsOf(l))
                    if (w.size() == 8 && w[2] == '/' && w[5] == '/') found.push_back(w);
            return found;
        };
        EXPECT_EQ(dates(), (std::vector<std::string>{"12/25/99", "12/26/99", "12/31/99"}));
        // The end is now 25 December, so the orders of 26 and 31 December drop out as well, though
        // the box counts as off in both runs.
        Criteria.Scheduled = {0, SwitchedOffDateEnd}; // the box switched on and off
        EXPECT_EQ(dates(), (std::vector<std::string>{"12/25/99"}));
    }
}

TEST_F(CatalogueTest, AJobRangeWithABlankEndStaysBlankSoOnlyBlankJobCodesPass) {
    customer("C1", "Adams");
    workOrder("W01", [](WorkOrderRecord& w) {
        put(w.JOBCODE, "");
        w.AMOUNTDUE = 31;
    });
    workOrder("W02", [](WorkOrderRecord& w) {
        put(w.JOBCODE, "ESTIMATE");
        w.AMOUNTDUE = 32;
    });
    // The range is switched on with both ends blank. Taken literally it runs from blank to blank,
    // so W01 passes and ESTIMATE, which sorts after blank, does not.
    Criteria.JobCodeOn = 1;
    const std::string text = run(kReceivablesReport);
    EXPECT_NE(text.find("31.00"), std::string::npos);
    EXPECT_EQ(text.find("32.00"), std::string::npos);
    // The report must leave the criteria as it found them. An end filled in here for its own use
    // would show in the option window and widen the next report.
    EXPECT_EQ(fieldText(Criteria.JobCode.End, sizeof Criteria.JobCode.End), "");
    // The summary opens a blank job end: both pass there.
    EXPECT_EQ(printedNumbers(run(kWorkOrderSummaryReport)).size(), 2u);
    EXPECT_EQ(fieldText(Criteria.JobCode.End, sizeof Criteria.JobCode.End), "");
}

// --- customers -------------------------------------------------------------------------

TEST_F(CatalogueTest, TheRecallRangeListsDateZeroFromStartZeroAndNothingAfterTheEnd) {
    customer("C1", "Adams", [](CustomerRecord& c) { c.CONTACTAGAIN = 0; });
    customer("C2", "Baker", [](CustomerRecord& c) { c.CONTACTAGAIN = LastDayOf1999; });
    customer("C3", "Clark", [](CustomerRecord& c) { c.CONTACTAGAIN = LastDayOf1999 + 1; });
    Criteria.Recall.End = 0; // left empty: the last day of 1999
    for (const ReportDefinition* report : {&kCustomerListReport, &kCustomerLabelsReport}) {
        SCOPED_TRACE(report->name);
        const std::string text = run(*report);
        EXPECT_NE(text.find("Pat Adams"), std::string::npos);
        EXPECT_NE(text.find("Pat Baker"), std::string::npos);
        EXPECT_EQ(text.find("Pat Clark"), std::string::npos);
        // The day that replaces the empty end must not be written back, or the second report of
        // this loop would no longer start from an empty one.
        EXPECT_EQ(Criteria.Recall.End, 0);
    }
}

// An accented name sorts in the key after its plain letter; a blank end still runs to the end
// of the key past it, in the customer and the work-order reports alike.
TEST_F(CatalogueTest, ABlankRangeEndRunsPastAccentedNamesToTheEndOfTheKey) {
    customer("C1", "Adams");
    // The hex escape ends at the g, which is no hex digit, so this is one byte, 0xD6, followed by
    // "gren". A name going on with a letter from a to f would need the literal split in two.
    customer("C2", "\xD6gren"); // Ögren, Windows-1252
    customer("C3", "Zeller");
    const std::string text = run(kCustomerListReport);
    EXPECT_NE(text.find("Pat Adams"), std::string::npos);
    // The accented letter is left out of the search, so the check does not depend on how the text
    // read from the PDF encodes it.
    EXPECT_NE(text.find("gren"), std::string::npos);
    EXPECT_NE(text.find("Pat Zeller"), std::string::npos);

    // A bounded range follows the key too: Ögren lies between O and P.
    customer("C4", "Parker");
    customer("C5", "Quinn");
    // By plain byte value 0xD6 comes after Z (0x5A) and would fall outside N to PZ. Finding the
    // name here shows that the range is compared in the order of the key. PZ as the end takes in
    // Parker and stops before Quinn.
    put(Criteria.Name.Start, "N");
    put(Criteria.Name.End, "PZ");
    const std::string bounded = run(kCustomerListReport);
    EXPECT_NE(bounded.find("gren"), std::string::npos);
    EXPECT_NE(bounded.find("Pat Parker"), std::string::npos);
    EXPECT_EQ(bounded.find("Pat Quinn"), std::string::npos);
    EXPECT_EQ(bounded.find("Pat Adams"), std::string::npos);

    workOrder("W01", [](WorkOrderRecord& w) { put(w.TECHNICIAN, "Earl Vance"); });
    workOrder("W02", [](WorkOrderRecord& w) { put(w.TECHNICIAN, "\xC9mile Roux"); });
    workOrder("W03", [](WorkOrderRecord& w) { put(w.TECHNICIAN, "Zed Level"); });
    Criteria.TechnicianOn = 1;
    // Start B with a blank end: Earl, the accented name and Zed all come after B, so losing W02
    // would mean that the open end stopped at the plain letters.
    put(Criteria.Technician.Start, "B");
    EXPECT_EQ(printedNumbers(run(kWorkOrderSummaryReport)),
              (std::vector<std::string>{"W01", "W02", "W03"}));
}

TEST_F(CatalogueTest, LabelsFollowDownThePageAndAnEmptySecondAddressLineStaysEmpty) {
    customer("C1", "Adams", [](CustomerRecord& c) { put(c.ADDRESS_2, "Apt 2"); });
    customer("C2", "Baker");
    customer("C3", "Clark");
    ASSERT_FALSE(run(kCustomerLabelsReport).empty());
    std::map<std::string, double> top; // first word of each line -> its top
    std::vector<double> names;
    for (const PdfWord& w : words()) {
        if (w.text == "Pat") names.push_back(w.top);
        // The number of names met so far ties a city to its label, so the words have to arrive
        // label by label down the page. After the first "Pat" the city is stored as "city1", after
        // the second as "city2".
        if (w.text == "Fennick,") top["city" + std::to_string(names.size())] = w.top;
        if (w.text == "Apt") top["apt"] = w.top;
    }
    // Fatal on purpose: the loop below reads names[0] to names[2].
    ASSERT_EQ(names.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The city line is the fourth line, 625 below the name, with or without Apt 2.
        EXPECT_NEAR(top["city" + std::to_string(i + 1)] - names[i], 625, 15);
        if (i > 0) {
            EXPECT_NEAR(names[i] - names[i - 1], 1156, 15); // the label pitch
        }
    }
    // The second address line is the third of four lines, two steps of about 208 below the name.
    // Together with the fixed distance of the city this shows that an empty line keeps its place
    // instead of closing up.
    EXPECT_NEAR(top["apt"] - names[0], 417, 15);
}

// --- summary and detail ----------------------------------------------------------------

TEST_F(CatalogueTest, EveryBoxOffListsEveryWorkOrderInNumberOrder) {
    customer("C1", "Adams");
    // Each work order breaks a limit that some box could set: W03 is scheduled in 2020, W01 is
    // open and not completed, W02 is cancelled and has no technician, W04 names an unknown
    // customer. W03 is added first, so the expected order can come from the number and not from
    // the order of adding.
    workOrder("W03", [](WorkOrderRecord& w) { w.SCHEDULED_DATE = 80000; });
    workOrder("W01", [](WorkOrderRecord& w) {
        put(w.STATUS, "Open");
        w.COMPLETEDDATE = 0;
    });
    workOrder("W02", [](WorkOrderRecord& w) {
        put(w.STATUS, "Cancelled");
        put(w.TECHNICIAN, "");
    });
    workOrder("W04", [](WorkOrderRecord& w) { put(w.CUSTOMERID, "NOBODY"); });
    const std::vector<std::string> all{"W01", "W02", "W03", "W04"};
    EXPECT_EQ(printedNumbers(run(kWorkOrderSummaryReport)), all);
    std::vector<std::string> detailed;
    for (const std::string& l : lines(run(kWorkOrderDetailReport))) {
        const auto w = wordsOf(l);
        // The detail report prints the number as the third word of a "Work Order" line instead of
        // the first, so printedNumbers does not find it.
        if (w.size() >= 3 && w[0] == "Work" && w[1] == "Order") detailed.push_back(w[2]);
    }
    EXPECT_EQ(detailed, all);
    // A work order whose customer is not on file prints with a blank customer.
    const std::string summary = run(kWorkOrderSummaryReport);
    EXPECT_NE(summary.find("Pat Adams"), std::string::npos);
}

TEST_F(CatalogueTest, DetailPrintsRecommendationsUnderTheirHeadingOnlyAndASpacerAfterEach) {
    customer("C1", "Adams");
    // W01 has neither lines nor recommendations, W02 has a line, W03 has both. W04 adds nothing of
    // its own, but its top edge is what the height of W03 is measured against.
    workOrder("W01");
    workOrder("W02");
    line("W02", 1, "TRIP", 2, 12.5);
    workOrder("W03");
    line("W03", 1, "MOLD", 3, 10);
    add<WorkRecommendationRecord>(WorkRecommendationFile, [](WorkRecommendationRecord& r) {
        put(r.WORKORDER_NUMBER, "W03");
        put(r.CUSTOMER_ID, "C1");
        put(r.PROC, "FILTER");
        r.DATE = 72600;
        put(r.COMMENT, "Change the filter");
    });
    workOrder("W04");
    const std::string text = run(kWorkOrderDetailReport);
    size_t headings = 0;
    for (size_t at = text.find("Recommendations"); at != std::string::npos;
         at = text.find("Recommendations", at + 1))
        ++headings;
    // One heading for four work orders: it belongs to W03, and the others print no heading over an
    // empty list.
    EXPECT_EQ(headings, 1u);
    EXPECT_NE(text.find("Change the filter"), std::string::npos);
    // Extended is quantity x charge.
    EXPECT_NE(text.find("25.00"), std::string::npos);
    EXPECT_NE(text.find("30.00"), std::string::npos);

    std::vector<double> tops;
    for (const PdfWord& w : words())
        if (w.text == "Work" && w.left < 700) tops.push_back(w.top);
    // Fatal, as the differences below read all four entries. They are also plain differences of
    // height, so the four work orders have to share one page.
    ASSERT_EQ(tops.size(), 4u);
    // Band 1 (1500) and the spacer (500), with a charge line (198), a heading (688) and a
    // recommendation (198) in between where they print.
    EXPECT_NEAR(tops[1] - tops[0], 2000, 15);
    EXPECT_NEAR(tops[2] - tops[1], 2198, 15);
    // For W03 that is 1500 + 198 + 688 + 198 + 500 = 3084, every part printed once.
    EXPECT_NEAR(tops[3] - tops[2], 2000 + 198 + 688 + 198, 15);
}

// --- work completed --------------------------------------------------------------------

TEST_F(CatalogueTest, WorkCompletedLeavesOutZeroRateLinesAndCountsLinesNotWorkOrders) {
    customer("C1", "Adams");
    add<EmployeeRecord>(EmployeeFile, [](EmployeeRecord& e) {
        put(e.NAME, "Earl Vance");
        e.BONUSLEVEL = 2;
        // The employee's level picks one entry of a procedure's five rates. Levels count from 1
        // and the arrays from 0, so bonus level 2 reads BONUS[1] and commission level 3 reads
        // COMMISSION[2].
        e.COMMISIONLEVEL = 3;
    });
    add<EmployeeRecord>(EmployeeFile, [](EmployeeRecord& e) {
        put(e.NAME, "Zed Level");
        e.BONUSLEVEL = 0; // selects no rate: earns nothing
        e.COMMISIONLEVEL = 1;
    });
    add<ProcedureRecord>(ProcedureFile, [](ProcedureRecord& p) {
        put(p.PROC, "MOLD");
        p.COMMISSION[2] = 10; // level 3: 10 %
        p.BONUS[1] = 4.5;     // level 2
    });
    add<ProcedureRecord>(ProcedureFile, [](ProcedureRecord& p) {
        put(p.PROC, "FREE");
        p.COMMISSION[0] = 7; // only level 1 earns
        p.BONUS[0] = 1;
    });
    workOrder("W01");
    line("W01", 1, "MOLD", 2, 100);  // commission 100 x 10 % x 2 = 20, rate 4.5 x 2 = 9
    line("W01", 2, "MOLD", 1, 30.5); // commission 3.05, rate 4.5
    line("W01", 3, "FREE", 1, 50);   // zero at both of Earl's levels: left out
    // The same procedure FREE earns here, because Zed's commission level is 1. Whether a line is
    // left out thus depends on the employee's levels together with the procedure.
    workOrder("W02", [](WorkOrderRecord& w) { put(w.TECHNICIAN, "Zed Level"); });
    line("W02", 1, "FREE", 2, 10, "Zed Level"); // commission level 1: 10 x 7 % x 2 = 1.40
    const std::string text = run(kWorkCompletedReport);
    // W01 comes twice, once for each earning line, which is also why the total below says 3 with
    // two work orders on file.
    EXPECT_EQ(printedNumbers(text), (std::vector<std::string>{"W01", "W01", "W02"}));
    std::string grand;
    for (const std::string& l : lines(text))
        if (l.find("Total Work Orders:") != std::string::npos) grand = l;
    // 20 + 3.05 + 1.40 = 24.45 in commission and 9 + 4.50 = 13.50 in production rate.
    EXPECT_EQ(wordsOf(grand), (std::vector<std::string>{"Total", "Work", "Orders:", "3", "Total",
                                                        "Commission:", "24.45", "Total",
                                                        "Production", "Rate:", "13.50"}));
    std::vector<std::vector<std::string>> groups;
    for (const std::string& l : lines(text))
        if (l.find("Work Orders for") != std::string::npos) groups.push_back(wordsOf(l));
    // Zed's line ends after the commission: his rate is zero and prints blank, so it leaves no
    // word. Earl's 23.05 and Zed's 1.40 add up to the grand commission.
    EXPECT_EQ(groups, (std::vector<std::vector<std::string>>{
                          {"Work", "Orders", "for", "Earl", "Vance", "=", "2", "23.05", "13.50"},
                          {"Work", "Orders", "for", "Zed", "Level", "=", "1", "1.40"}}));
}

// --- by technician ---------------------------------------------------------------------

TEST_F(CatalogueTest, ByTechnicianPageFootersCountEveryWorkOrderPrintedUpToTheirPage) {
    customer("C1", "Adams");
    for (int i = 0; i < 90; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "W%03d", i);
        workOrder(number, [&](WorkOrderRecord& w) {
            // i / 7 spreads the orders over 13 days, 72000 to 72012, all within the initial range.
            // Odd and even numbers alternate between the two technicians, so each of them has work
            // on every day.
            w.SCHEDULED_DATE = 72000 + i / 7; // seven a day: groups close day by day
            put(w.TECHNICIAN, i % 2 ? "Alan Brooks" : "Earl Vance");
        });
    }
    const std::string text = run(kTechnicianReport);
    std::istringstream pages(text);
    int printed = 0, pageCount = 0;
    // The form feed parts the pages. The piece after the last one holds no "Page" and is skipped
    // below instead of being counted.
    for (std::string page; std::getline(pages, page, '\f');) {
        if (page.find("Page") == std::string::npos) continue;
        ++pageCount;
        // A running total over the pages, not the count of this page, since that is what each
        // footer is expected to show.
        printed += int(printedNumbers(page).size());
        std::string footer;
        for (const std::string& l : lines(page))
            if (l.find("Total Work Orders:") != std::string::npos) footer = l;
        EXPECT_EQ(wordsOf(footer).back(), std::to_string(printed)) << "page " << pageCount;
    }
    // With one page the total so far and the grand total would be the same figure, so the test
    // insists on several.
    EXPECT_GT(pageCount, 2);
    EXPECT_EQ(printed, 90);
}

// --- option windows --------------------------------------------------------------------

struct RangeBox {
    // Control numbers in the window. The box constants below leave them at 0, and at() fills them
    // in for the window at hand.
    int check, prompt, start, end;
    std::function<void()> set;      // puts values into the range
    std::function<bool()> switched; // the values the box leaves once it goes off
};

// Both ends are read with their full field width, and a field filled with nothing but blanks is
// expected to read as empty.
const auto kTextsBlank = [](const uint8_t* a, size_t aw, const uint8_t* b, size_t bw) {
    return fieldText(a, aw).empty() && fieldText(b, bw).empty();
};
// A name at namespace level for the global Criteria, so the lambdas below reach it without a
// capture. Callback parameters called c elsewhere hide it and mean their own record.
ReportCriteria& c = Criteria;

const RangeBox kNumberBox{0,
                          0,
                          0,
                          0,
                          [] {
                              put(c.Number.Start, "W1");
                              put(c.Number.End, "W9");
                          },
                          [] { return kTextsBlank(c.Number.Start, 10, c.Number.End, 10); }};
const RangeBox kScheduledBox{0,
                             0,
                             0,
                             0,
                             [] {
                                 // 5 and 6 are just values that differ from what the box leaves
                                 // behind, so the check cannot pass unless switching off really
                                 // resets them.
                                 c.Scheduled = {5, 6};
                             },
                             [] { return c.Scheduled.Start == 0 && c.Scheduled.End == 72680; }};
const RangeBox kCompletedBox{0,
                             0,
                             0,
                             0,
                             [] {
                                 c.Completed = {5, 6};
                             },
                             [] { return c.Completed.Start == 0 && c.Completed.End == 72680; }};
const RangeBox kTechnicianBox{
    0,
    0,
    0,
    0,
    [] {
        put(c.Technician.Start, "A");
        put(c.Technician.End, "B");
    },
    [] { return kTextsBlank(c.Technician.Start, 20, c.Technician.End, 20); }};
// A job range is only hidden.
const RangeBox kJobCodeBox{0,
                           0,
                           0,
                           0,
                           [] {
                               // Unlike the other ranges this one must survive: once the box is
                               // off, its controls are hidden but the end still reads B.
                               put(c.JobCode.Start, "A");
                               put(c.JobCode.End, "B");
                           },
                           [] { return fieldText(c.JobCode.End, 40) == "B"; }};

// The four controls of a range are numbered in a row: a check box at 5 has its prompt at 6, its
// start at 7 and its end at 8. The box is taken by value, so one constant can serve windows that
// place it differently.
RangeBox at(RangeBox box, int check) {
    box.check = check;
    box.prompt = check + 1;
    box.start = check + 2;
    box.end = check + 3;
    return box;
}

// One option window: the procedure that opens it, the resource it is found by, its ranges in
// screen order, the first of its status radio buttons and its cancel button. The buttons after the
// first are expected to follow it by number.
struct OptionCase {
    ui::Task<void> (*procedure)();
    const ui::WindowResource* window;
    std::vector<RangeBox> boxes;
    int firstRadio, cancel;
};

TEST_F(CatalogueTest, OptionWindowsShowTheirRangesWithTheBoxesAndSwitchThemOffToSelectAll) {
    // Four controls per range give the steps 1, 5, 9, 13 and 17. The receivables window has no
    // completed range, so its technician and job ranges move up by four.
    const std::vector<RangeBox> workOrderBoxes{at(kNumberBox, 1), at(kScheduledBox, 5),
                                               at(kCompletedBox, 9), at(kTechnicianBox, 13),
                                               at(kJobCodeBox, 17)};
    const OptionCase cases[] = {
        {&SCRNWOSMMRY, &kWorkOrderSummaryWindow, workOrderBoxes, 22, wocontrol::Cancel},
        {&SCRNWODETAIL, &kWorkOrderDetailWindow, workOrderBoxes, 22, wocontrol::Cancel},
        {&SCRNWOTECHRPRT, &kTechnicianWindow, workOrderBoxes, 22, wocontrol::Cancel},
        {&SCRNWORKCMPLTD, &kWorkCompletedWindow, workOrderBoxes, 22, wocontrol::Cancel},
        {&SCRNACCTRCVBL,
         &kReceivablesWindow,
         {at(kNumberBox, 1), at(kScheduledBox, 5), at(kTechnicianBox, 9), at(kJobCodeBox, 13)},
         20,
         arcontrol::Cancel},
    };
    for (const OptionCase& oc : cases) {
        SCOPED_TRACE(oc.window->name);
        // The case before ends with the status "Cancelled", which would leave the wrong radio
        // button checked when the next window opens.
        setInitialCriteria();
        startProcedure(oc.procedure, 0);
        ui::Window* w = nullptr;
        // The procedure runs as a task of its own, so the window is awaited by pumping events
        // instead of being expected at once. The assertion is fatal because w is used from here
        // on.
        ASSERT_TRUE(uitest::pumpUntil(
            [&] { return (w = ui::findOpenWindow(oc.window->name)) != nullptr; }));
        uitest::settle();
        EXPECT_GT(useCount(WorkOrderFile), 0) << "the work orders stay open with the window";
        for (const RangeBox& box : oc.boxes) {
            SCOPED_TRACE(box.check);
            for (int control : {box.prompt, box.start, box.end}) EXPECT_TRUE(w->hidden(control));
            auto* check = static_cast<QAbstractButton*>(w->widget(box.check));
            check->click();
            uitest::settle();
            for (int control : {box.prompt, box.start, box.end}) EXPECT_FALSE(w->hidden(control));
            // Values go in while the box is on, between the two clicks. Without them the ranges
            // would still be at their initial values and the last check would prove little.
            box.set();
            check->click();
            uitest::settle();
            for (int control : {box.prompt, box.start, box.end}) EXPECT_TRUE(w->hidden(control));
            EXPECT_TRUE(box.switched());
        }
        auto radio = [&](int i) {
            return static_cast<QAbstractButton*>(w->widget(oc.firstRadio + i));
        };
        EXPECT_TRUE(radio(0)->isChecked()); // "Don't Care"
        radio(3)->click();
        uitest::settle();
        EXPECT_EQ(fieldText(Criteria.Status, sizeof Criteria.Status), "Cancelled");
        // Cancelling ends the procedure, and waiting for that matters: the file's use count can be
        // read, and the next window started, once the task has let go of the file.
        w->press(oc.cancel);
        ASSERT_TRUE(waitUntilDone());
        EXPECT_EQ(useCount(WorkOrderFile), 0);
    }
}

TEST_F(CatalogueTest, TheReportsMenuStartsEachOptionWindowAndTheCommandLineFindsEachReport) {
    // Comes before the lookups by name below.
    registerReports();
    // The window name finds the procedure that the menu starts, the report name finds what the
    // command line prints. Both are spelled out because they follow no single pattern: RPT begins
    // some report names and RPRT others.
    const struct {
        const char* window;
        const ui::WindowResource* resource;
        const char* title;
        const char* report;
        int cancel;
    } rows[] = {
        {"SCRNCUSTLIST", &kCustomerCriteriaWindow, "Customer List Criteria", "RPTCUSTLIST",
         kCustomerCriteriaCancel},
        {"SCRNCUSTLBLS", &kCustomerLabelsWindow, "Customer List Criteria", "RPTCUSTLBLS",
         kCustomerCriteriaCancel},
        {"SCRNWOSMMRY", &kWorkOrderSummaryWindow, "Work Order List Criteria", "RPTWOSMMRY",
         wocontrol::Cancel},
        {"SCRNWODETAIL", &kWorkOrderDetailWindow, "Work Order List Criteria", "RPTWODETAIL",
         wocontrol::Cancel},
        {"SCRNWOTECHRPRT", &kTechnicianWindow, "Work Order By Technician Criteria", "RPRTWOTECH",
         wocontrol::Cancel},
        {"SCRNWORKCMPLTD", &kWorkCompletedWindow, "Work Completed Criteria", "RPRTWORKCMPLTD",
         wocontrol::Cancel},
        {"SCRNACCTRCVBL", &kReceivablesWindow, "Accounts Receivable Criteria", "RPRTACCTRCVBL",
         arcontrol::Cancel},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.window);
        ASSERT_NE(findReport(row.report), nullptr);
        const Procedure start = findProcedure(row.window);
        ASSERT_NE(start, nullptr);
        startProcedure(start, 0);
        ui::Window* w = nullptr;
        // Looks the window up by its resource name, not its title, since several of these windows
        // share the same title.
        ASSERT_TRUE(uitest::pumpUntil(
            [&] { return (w = ui::findOpenWindow(row.resource->name)) != nullptr; }));
        EXPECT_EQ(w->placementWidget()->windowTitle().toStdString(), row.title);
        w->press(row.cancel);
        ASSERT_TRUE(waitUntilDone());
        // The value expected after a cancel, read once the procedure has ended.
        EXPECT_EQ(CallResponse, 2);
    }
}

} // namespace
} // namespace qz::app
