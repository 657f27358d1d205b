// Every report of the demo data, printed by joblynx into a PDF, against the same figures
// computed here from the data tool's CSV dump of the files.
#include "platform/core/DateTime.h"
#include "tests/support/TempDir.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qz {
namespace {

// The reports run here without any criteria of their own, so their initial range ends apply. The
// tests repeat that limit on the dumped rows, in the same serial day count.
constexpr int kLastDayOf1999 = 72686;

using Row = std::map<std::string, std::string>;

// Starts with one empty cell, so an empty line gives one cell and a trailing comma gives an empty
// last one. Commas inside quotes are kept as text. A record has to stand on one line.
std::vector<std::string> splitCsvLine(const std::string& line) {
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (quoted) {
            // A doubled quote inside quotes is one quote character: "a ""b""",c gives the cells a
            // "b" and c. The index moves on once more so that the second quote does not end the
            // cell.
            if (ch == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                cells.back() += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                cells.back() += ch;
            }
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == ',') {
            cells.emplace_back();
        } else {
            cells.back() += ch;
        }
    }
    return cells;
}

// Failures are recorded without stopping, and whatever the program wrote is still returned. A
// broken run therefore tends to bring a mismatch of figures after its own message.
std::string output(const QString& program, const QStringList& arguments) {
    QProcess p;
    // Keeps error output apart, so that a warning cannot slip in among the CSV rows or the page
    // text.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, arguments);
    EXPECT_TRUE(p.waitForFinished(300000))
        << program.toStdString() << ": " << p.errorString().toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << " " << arguments.join(' ').toStdString()
                               << "\n"
                               << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
}

// The table's rows by column name ("WRK:AMOUNTDUE").
std::vector<Row> dump(const std::string& folder, const char* table) {
    std::istringstream in(
        output(QStringLiteral(QZ_QZDATA),
               {QStringLiteral("--data"), QString::fromStdString(folder), QStringLiteral("dump"),
                QString::fromLatin1(table), QStringLiteral("--csv"), QStringLiteral("--raw")}));
    std::string line;
    // The first line names the columns, and each later line is matched to it by position.
    std::getline(in, line);
    const auto names = splitCsvLine(line);
    std::vector<Row> rows;
    while (std::getline(in, line)) {
        const auto cells = splitCsvLine(line);
        Row row;
        // A line with fewer cells than names simply lacks the later columns, and a test that asks
        // for one with at() then throws.
        for (size_t i = 0; i < names.size() && i < cells.size(); ++i) row[names[i]] = cells[i];
        rows.push_back(row);
    }
    return rows;
}

// Reads as far as the text is a number: empty text gives 0, and "1,234.50" would give 1. Printed
// figures therefore go through plain first.
double number(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}
double element(const std::string& list, int level) { // "5;7;9;11;13", level 1 to 5
    // A level outside 1 to 5, such as 0 or an empty field read as 0, selects no rate. For the list
    // above, level 3 gives 9.
    if (level < 1 || level > 5) return 0;
    std::istringstream in(list);
    std::string item;
    for (int i = 1; std::getline(in, item, ';'); ++i)
        if (i == level) return number(item);
    return 0;
}

// A column that prints blank leaves no word, so positions are counted from the first or the last
// word of a line.
std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}
// Two decimals without thousands separators, the form in which plain leaves a printed figure:
// 1234.5 becomes "1234.50".
std::string money(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}
// A printed number without its thousands separators.
std::string plain(std::string text) {
    std::erase(text, ',');
    return text;
}
// A work-order number: ten digits.
bool isOrderNumber(const std::string& word) {
    return word.size() == 10 && word.find_first_not_of("0123456789") == std::string::npos;
}

// Each test works out its figures from dump, prints the report in a process of its own and
// compares the two. The seeded folder is shared by the whole suite, so a test must not change the
// data, or the figures of the others would depend on the order of running.
class DemoTotalsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir(false);
        // Set before the seeding, since both the data tool and the report program are pointed at
        // this folder.
        folder_ = dir_->path() + "/demo";
        output(QStringLiteral(QZ_QZDATA), {QStringLiteral("seed"), QString::fromStdString(folder_),
                                           QStringLiteral("--customers"), QStringLiteral("2000")});
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // The report's pages as pdftotext lays them out.
    static std::string report(const char* name) {
        // Named after the report, so printing one report does not overwrite the pages of another.
        const QString pdf = QString::fromStdString(dir_->path() + "/" + name + ".pdf");
        QProcess p;
        QStringList arguments{QStringLiteral("--data"),   QString::fromStdString(folder_),
                              QStringLiteral("--report"), QString::fromLatin1(name),
                              QStringLiteral("--pdf"),    pdf};
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Lets the program run on a machine without a display, while the rest of the environment
        // is passed on as it is.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(JOBLYNX_BINARY), arguments);
        // A program that did not start or crashed says so, not only "exit code 255".
        EXPECT_TRUE(p.waitForFinished(300000)) << p.errorString().toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << p.errorString().toStdString();
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        // The final "-" sends the text to standard output, where output collects it.
        return output(QStringLiteral("pdftotext"),
                      {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    }
    static std::string folder_;
    static test::TempDir* dir_;
};

std::string DemoTotalsTest::folder_;
test::TempDir* DemoTotalsTest::dir_ = nullptr;

TEST_F(DemoTotalsTest, CustomerListAndLabelsHoldEveryCustomerToBeRecalledBy1999) {
    size_t expected = 0;
    for (const Row& c : dump(folder_, "CUSTOMER")) {
        const double recall = number(c.at("CUS:CONTACTAGAIN"));
        // A recall date of 0 counts as well, because the range starts at 0. The comparison adds 1
        // or 0.
        expected += recall >= 0 && recall <= kLastDayOf1999;
    }
    // Guards against an empty comparison: with hardly any customers, a report that lists nothing
    // could still match.
    ASSERT_GT(expected, 100u);
    size_t listed = 0;
    for (const std::string& l : linesOf(report("RPTCUSTLIST"))) {
        const auto w = wordsOf(l);
        // A customer's line starts with a seven-character number beginning with C and ends in
        // "Referral"; headings and footers do not have both.
        listed += !w.empty() && w[0].size() == 7 && w[0][0] == 'C' && w.back() == "Referral";
    }
    EXPECT_EQ(listed, expected);
    size_t labels = 0; // each label's last line: "City, ST  ZIP"
    for (const std::string& l : linesOf(report("RPTCUSTLBLS")))
        labels += l.find(", NS ") != std::string::npos;
    EXPECT_EQ(labels, expected);
}

TEST_F(DemoTotalsTest, SummaryAndDetailHoldEveryWorkOrderAndTheirCharges) {
    const auto orders = dump(folder_, "WORKORDR");
    const auto lines = dump(folder_, "WRKORDR\\!WORKDTL");
    double extended = 0;
    // Sums the exact products, while the report prints each product rounded to cents. The
    // comparison below allows for that.
    for (const Row& d : lines)
        extended += number(d.at("WDT:QUANTITY")) * number(d.at("WDT:CHARGE"));

    size_t summarised = 0;
    for (const std::string& l : linesOf(report("RPTWOSMMRY"))) {
        const auto w = wordsOf(l);
        summarised += !w.empty() && isOrderNumber(w[0]);
    }
    EXPECT_EQ(summarised, orders.size());

    size_t detailed = 0, charges = 0;
    double printedExtended = 0;
    for (const std::string& l : linesOf(report("RPTWODETAIL"))) {
        const auto w = wordsOf(l);
        // The check for ten digits keeps other lines that begin with "Work Order" out of the
        // count.
        if (w.size() >= 3 && w[0] == "Work" && w[1] == "Order" && isOrderNumber(w[2])) ++detailed;
        // "1  MOLD  Mold treatment, per system  1.00  149.00  149.00"
        if (w.size() >= 5 && w[0].size() <= 3 &&
            std::isdigit(static_cast<unsigned char>(w[0][0])) &&
            w.back().find('.') != std::string::npos) {
            ++charges;
            printedExtended += number(plain(w.back()));
        }
    }
    EXPECT_EQ(detailed, orders.size());
    EXPECT_EQ(charges, lines.size());
    // Rounding shifts each printed line by at most half a cent, so the allowance grows with the
    // number of lines: 1000 lines may differ by 5.00.
    EXPECT_NEAR(printedExtended, extended, 0.005 * double(lines.size()));
}

TEST_F(DemoTotalsTest, ByTechnicianCountsEveryWorkOrderScheduledBy1999) {
    size_t expected = 0;
    for (const Row& w : dump(folder_, "WORKORDR"))
        expected += number(w.at("WRK:SCHEDULED_DATE")) <= kLastDayOf1999;
    std::string last;
    size_t grouped = 0;
    for (const std::string& l : linesOf(report("RPRTWOTECH"))) {
        // The page footers carry the total so far, so the last one kept is the total of the whole
        // report.
        if (l.find("Total Work Orders:") != std::string::npos) last = plain(wordsOf(l).back());
        const auto w = wordsOf(l);
        if (w.size() > 3 && w[0] == "Work" && w[1] == "Orders" && w[2] == "for")
            grouped += size_t(number(w.back()));
    }
    // The same count reached in two ways: the running total of the footers and the sum of the
    // group lines. A work order missing from its group, or counted twice, parts the two.
    EXPECT_EQ(last, std::to_string(expected));
    EXPECT_EQ(grouped, expected);
}

TEST_F(DemoTotalsTest, WorkCompletedTotalsEqualTheRatesOfEveryEarningLine) {
    // Keyed by code, number and name, so each charge line can be joined to its procedure, its work
    // order and that order's employee.
    std::map<std::string, Row> procedures, orders, employees;
    for (const Row& p : dump(folder_, "PROC")) procedures[p.at("PRO:PROC")] = p;
    for (const Row& w : dump(folder_, "WORKORDR")) orders[w.at("WRK:WO_NUMBER")] = w;
    for (const Row& e : dump(folder_, "EMPLOYEE")) employees[e.at("EMP:NAME")] = e;
    size_t count = 0;
    double commission = 0, rate = 0;
    for (const Row& d : dump(folder_, "WRKORDR\\!WORKDTL")) {
        if (d.at("WDT:TECHNICIAN").empty()) continue; // not in the technician key
        // Stands for a record that is not on file. Its fields read as empty, so the rates become 0
        // and the line drops out instead of stopping the test.
        const Row none;
        const auto find = [&](const std::map<std::string, Row>& m,
                              const std::string& k) -> const Row& {
            const auto it = m.find(k);
            return it == m.end() ? none : it->second;
        };
        const Row& p = find(procedures, d.at("WDT:PROC"));
        const Row& w = find(orders, d.at("WDT:WO_NUMBER"));
        // The levels come from the technician on the work order, not from the one on the charge
        // line.
        const Row& e = find(employees, w.count("WRK:TECHNICIAN") ? w.at("WRK:TECHNICIAN") : "");
        const auto field = [](const Row& r, const char* name) {
            const auto it = r.find(name);
            return it == r.end() ? std::string() : it->second;
        };
        const double bonus =
            element(field(p, "PRO:BONUS"), int(number(field(e, "EMP:BONUSLEVEL"))));
        const double percent =
            element(field(p, "PRO:COMMISSION"), int(number(field(e, "EMP:COMMISIONLEVEL"))));
        // A line is left out when both rates are zero. One rate is enough to keep it in the count.
        if (bonus == 0 && percent == 0) continue;
        const double quantity = number(d.at("WDT:QUANTITY"));
        ++count;
        rate += bonus * quantity;
        // The percentage applies to the charge and the result to the quantity: a charge of 100 at
        // 10 % with quantity 2 earns 20. The bonus is an amount per unit and ignores the charge.
        commission += number(d.at("WDT:CHARGE")) * (percent / 100) * quantity;
    }
    ASSERT_GT(count, 100u);
    std::vector<std::string> grand;
    for (const std::string& l : linesOf(report("RPRTWORKCMPLTD")))
        if (l.find("Total Commission:") != std::string::npos)
            for (const std::string& w : wordsOf(l)) grand.push_back(plain(w));
    // Compares the whole line at once, so a second total line or a missing figure fails too.
    EXPECT_EQ(grand, (std::vector<std::string>{"Total", "Work", "Orders:", std::to_string(count),
                                               "Total", "Commission:", money(commission), "Total",
                                               "Production", "Rate:", money(rate)}));
}

TEST_F(DemoTotalsTest, ReceivablesSumEachAgeOfTheCompletedAmountsDue) {
    const int t = todaySerial();
    double sums[5] = {};
    size_t count = 0;
    for (const Row& w : dump(folder_, "WORKORDR")) {
        const double completed = number(w.at("WRK:COMPLETEDDATE"));
        const double amount = number(w.at("WRK:AMOUNTDUE"));
        // The report's initial limits: completed at some date, scheduled by the end of 1999, and
        // at least 0.01 due.
        if (completed == 0 || number(w.at("WRK:SCHEDULED_DATE")) > kLastDayOf1999 || amount < 0.01)
            continue;
        // The first limit that holds decides. Completed 45 days ago is before t - 30 but not
        // before t - 60, which gives 1, and a future date gives 0.
        const int age = completed >= t - 30   ? 0
                        : completed >= t - 60 ? 1
                        : completed >= t - 90 ? 2
                                              : 3;
        sums[age] += amount;
        sums[4] += amount;
        ++count;
    }
    ASSERT_GT(count, 10u);
    std::vector<std::string> footer;
    for (const std::string& l : linesOf(report("RPRTACCTRCVBL"))) {
        const auto w = wordsOf(l);
        // A line starting with a digit but with no slash in its first word is a line of sums, as
        // the work orders' own lines start with a date.
        if (!w.empty() && w[0].find('/') == std::string::npos &&
            std::isdigit(static_cast<unsigned char>(w[0][0]))) {
            footer.clear(); // the last line of numbers only: the grand sums
            for (const std::string& n : w) footer.push_back(plain(n));
        }
    }
    std::vector<std::string> expected;
    // Leaves out the same columns as the page does, so the remaining sums still line up in order,
    // with Total last.
    for (double s : sums)
        if (s != 0) expected.push_back(money(s)); // a zero sum prints blank
    EXPECT_EQ(footer, expected);
}

} // namespace
} // namespace qz
