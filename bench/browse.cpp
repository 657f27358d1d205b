// The customer-by-name browse on a Stormbay file of customers and the work-order-by-number
// browse on as many work orders, each row joined with its customer, timed step by step from the
// key press until the page shows the result: opening the window until its list has painted the
// first page (the first time after start-up apart), page down, scroll to bottom and a locator
// jump. The browses open in the program's frame, shown and past its About box as when the user
// first reaches the menu. Beside each, SQLite reads the same page of rows through an index on the
// same columns, with the same join for the work orders. Run in a scratch folder (the files are
// made there): browse_bench [records].
#include "app/browse/BrowseProcedures.h"
#include "app/browse/CustomerBrowses.h"
#include "app/browse/WorkOrderBrowses.h"
#include "app/data/AppServices.h"
#include "app/data/Files.h"
#include "app/data/OpenDataFile.h"
#include "app/data/RecordImage.h"
#include "app/data/Records.h"
#include "app/forms/ShowWarning.h"
#include "app/shell/About.h"
#include "app/shell/MainFrame.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"
#include "platform/ui/ListControl.h"
#include "platform/ui/Platform.h"
#include "platform/ui/Scheduler.h"
#include "platform/ui/Window.h"
#include "tests/forms/support/SeedCustomers.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace qz;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Counts the paints of lists that show rows, so that an opening is timed until its page is on
// screen, and notes when the awaited widget has painted.
class PaintWatch : public QObject {
public:
    int paints = 0;
    QObject* awaited = nullptr;
    bool awaitedPainted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        if (auto* list = dynamic_cast<ui::ListControl*>(watched); list && list->rowCount() > 0)
            ++paints;
        awaitedPainted |= watched == awaited;
        return false;
    }
};
PaintWatch* paintWatch = nullptr;

// Turns the event loop until done() holds; the milliseconds it took.
double timeUntil(const std::function<void()>& act, const std::function<bool()>& done) {
    const auto start = Clock::now();
    act();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (millisecondsSince(start) > 10000) return -1; // the step never showed its result
    }
    return millisecondsSince(start);
}

// A browse window open from its procedure, with its list.
struct OpenBrowse {
    ui::Window* window = nullptr;
    ui::ListControl* list = nullptr;
};

// Starts the browse and turns the event loop until its list has painted rows; the milliseconds it
// took.
double openBrowse(ui::Task<void> (*procedure)(), const ui::WindowResource& resource,
                  OpenBrowse& open) {
    const int paints = paintWatch->paints;
    return timeUntil([procedure] { ui::start(procedure()); },
                     [&] {
                         open.window = ui::findOpenWindow(resource.name);
                         open.list = open.window
                                         ? static_cast<ui::ListControl*>(open.window->widget(1))
                                         : nullptr;
                         return open.list && paintWatch->paints > paints;
                     });
}

void closeBrowse(OpenBrowse& open) {
    const std::string name = open.window->resource().name;
    open.window->press(6);
    while (ui::findOpenWindow(name)) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Starts the program's frame and answers its About box; the milliseconds until the box, opened
// over the frame, has painted, -1 when it never did.
double openFrame() {
    const double shown = timeUntil([] { ui::start(app::MAIN()); },
                                   [] {
                                       ui::Window* about =
                                           ui::findOpenWindow(app::kAboutWindow.name);
                                       if (about) paintWatch->awaited = about->widget(0);
                                       return paintWatch->awaitedPainted;
                                   });
    // The user reads the box a moment: the event loop waits for events as in the program.
    QEventLoop reading;
    QTimer::singleShot(200, &reading, &QEventLoop::quit);
    reading.exec();
    ui::Window* about = ui::findOpenWindow(app::kAboutWindow.name);
    if (shown < 0 || !about) return -1;
    about->press(app::kAboutOk);
    while (ui::findOpenWindow(app::kAboutWindow.name))
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return shown;
}

// The first opening after start-up is reported apart from the opening, the median of several,
// each from the menu command until the page is painted; the browse is left open.
std::pair<double, double> openingTimes(ui::Task<void> (*procedure)(),
                                       const ui::WindowResource& resource, OpenBrowse& open) {
    const double first = openBrowse(procedure, resource, open);
    std::vector<double> again;
    for (int i = 0; i < 5; ++i) {
        closeBrowse(open);
        again.push_back(openBrowse(procedure, resource, open));
    }
    std::sort(again.begin(), again.end());
    return {first, again[again.size() / 2]};
}

void press(QWidget* list, int key, const char* text) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(text));
    QCoreApplication::sendEvent(list, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, QString::fromLatin1(text));
    QCoreApplication::sendEvent(list, &up);
}

constexpr char kComment[] = "Front door sticks; call before coming";

// Work orders W0000000.. each of a customer of the seeded ones, written in one batch.
int seedWorkOrders(int records) {
    FileDeclaration& file = app::WorkOrderFile;
    file.entry(OP_BEGIN_BATCH, &file, nullptr);
    char number[16], id[16];
    int error = 0;
    for (int i = 0; i < records && error == 0; ++i) {
        app::clearRecord(file);
        std::snprintf(number, sizeof number, "W%07d", i);
        std::snprintf(id, sizeof id, "K%06d", int((int64_t(i) * 7919) % records));
        storeField(app::WRK.WO_NUMBER, sizeof app::WRK.WO_NUMBER, number);
        storeField(app::WRK.CUSTOMERID, sizeof app::WRK.CUSTOMERID, id);
        storeField(app::WRK.STATUS, sizeof app::WRK.STATUS, "Open");
        app::WRK.SCHEDULED_DATE = 72686 + i % 365;
        storeField(reinterpret_cast<uint8_t*>(app::WRK_COMMENT.buffer), app::WRK_COMMENT.size,
                   kComment);
        files::add(file);
        error = rt::errorCode();
    }
    rt::clearError();
    file.entry(OP_END_BATCH, &file, nullptr);
    return error ? error : rt::errorCode();
}

// --- the peer ---------------------------------------------------------------------------------

struct Peer {
    sqlite3* db = nullptr;
    int page;

    Peer(int records, int rows) : page(rows) {
        std::remove("peer.db");
        sqlite3_open("peer.db", &db);
        exec("CREATE TABLE customer(id TEXT PRIMARY KEY, first TEXT, last TEXT, address TEXT)");
        exec("CREATE INDEX byname ON customer(last COLLATE NOCASE, first COLLATE NOCASE, "
             "address COLLATE NOCASE)");
        exec("BEGIN");
        sqlite3_stmt* add = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO customer VALUES(?,?,?,?)", -1, &add, nullptr);
        char id[16], last[16];
        for (int i = 0; i < records; ++i) {
            std::snprintf(id, sizeof id, "K%06d", i);
            std::snprintf(last, sizeof last, "N%06d", int((int64_t(i) * 7919) % records));
            sqlite3_bind_text(add, 1, id, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(add, 2, "Ann", -1, SQLITE_STATIC);
            sqlite3_bind_text(add, 3, last, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(add, 4, "1 Main St", -1, SQLITE_STATIC);
            sqlite3_step(add);
            sqlite3_reset(add);
        }
        sqlite3_finalize(add);
        exec("CREATE TABLE workorder(number TEXT PRIMARY KEY, customer TEXT, sched INTEGER, "
             "compl INTEGER, comment TEXT)");
        sqlite3_prepare_v2(db, "INSERT INTO workorder VALUES(?,?,?,?,?)", -1, &add, nullptr);
        char number[16];
        for (int i = 0; i < records; ++i) {
            std::snprintf(number, sizeof number, "W%07d", i);
            std::snprintf(id, sizeof id, "K%06d", int((int64_t(i) * 7919) % records));
            sqlite3_bind_text(add, 1, number, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(add, 2, id, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(add, 3, 72686 + i % 365);
            sqlite3_bind_int(add, 4, 0);
            sqlite3_bind_text(add, 5, kComment, -1, SQLITE_STATIC);
            sqlite3_step(add);
            sqlite3_reset(add);
        }
        sqlite3_finalize(add);
        exec("COMMIT");
    }
    ~Peer() { sqlite3_close(db); }
    void exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    // Reads one page of rows; the milliseconds it took.
    double readPage(const std::string& sql) {
        const auto start = Clock::now();
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
        int rows = 0;
        while (sqlite3_step(s) == SQLITE_ROW) ++rows;
        sqlite3_finalize(s);
        return rows == page ? millisecondsSince(start) : -1;
    }
};

void report(const char* step, double ours, double peer) {
    std::printf("%-18s browse %8.2f ms   SQLite page %8.3f ms   ratio %7.1f\n", step, ours, peer,
                peer > 0 ? ours / peer : 0.0);
}

// The work orders by number, each row with its customer's name.
int benchWorkOrders(Peer& peer, int records) {
    std::printf("work orders by number, each row joined with its customer\n");
    OpenBrowse browse;
    const auto [firstOpening, opening] =
        openingTimes(&app::BRWSEWONUMBER, app::kWorkOrderNumberBrowseWindow, browse);
    ui::ListControl* list = browse.list;
    auto rowText = [&](int row) { return list->cellText(row, 0).toStdString(); };
    const int page = list->rowCount();
    peer.page = page;
    const std::string joined =
        "SELECT w.number, w.sched, w.compl, c.first || ' ' || c.last, substr(w.comment, 1, 50) "
        "FROM workorder w LEFT JOIN customer c ON c.id = w.customer ";
    const std::string limit = " LIMIT " + std::to_string(page);
    const double peerOpening = peer.readPage(joined + "ORDER BY w.number" + limit);
    report("first opening", firstOpening, peerOpening);
    report("opening", opening, peerOpening);

    const std::string firstRow = rowText(1);
    const double pageDown = timeUntil([&] { press(list, Qt::Key_PageDown, ""); },
                                      [&] { return rowText(1) != firstRow; });
    report("page down", pageDown,
           peer.readPage(joined + "WHERE w.number > '" + rowText(page) + "' ORDER BY w.number" +
                         limit));

    char last[16];
    std::snprintf(last, sizeof last, "W%07d", records - 1);
    const double bottom = timeUntil([&] { press(list, Qt::Key_End, ""); },
                                    [&] { return rowText(list->highlighted()) == last; });
    report("scroll to bottom", bottom, peer.readPage(joined + "ORDER BY w.number DESC" + limit));

    // "W00" then "5" lands on W0050000, a record far from both ends.
    if (records > 50000) {
        for (const char* typed : {"w", "0", "0"}) {
            press(list, QChar::fromLatin1(*typed).toUpper().unicode(), typed);
            for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        const double locator =
            timeUntil([&] { press(list, Qt::Key_5, "5"); },
                      [&] { return rowText(list->highlighted()) == "W0050000"; });
        report("locator jump", locator,
               peer.readPage(joined + "WHERE w.number >= 'W005' ORDER BY w.number" + limit));
    }
    closeBrowse(browse);
    return 0;
}

// Seeds the two files in a process of its own, so that the timed process starts as the program
// does, with nothing of the engine run or allocated before its frame opens.
int seedFiles(int argc, char** argv, int records) {
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child > 0) {
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
    QApplication application(argc, argv);
    ui::initialise();
    app::installWarningService();
    std::remove("CUSTOMER.SBY");
    if (app::OpenDataFile(app::CustomerFile) != 0) std::_Exit(1);
    const auto seeding = Clock::now();
    if (test::seedCustomers(app::CustomerFile, records) != 0) std::_Exit(1);
    files::close(app::CustomerFile);
    std::printf("%d customers added in %.0f ms\n", records, millisecondsSince(seeding));
    std::remove("WORKORDR.SBY");
    if (app::OpenDataFile(app::WorkOrderFile) != 0) std::_Exit(1);
    const auto seedingOrders = Clock::now();
    if (seedWorkOrders(records) != 0) std::_Exit(1);
    files::close(app::WorkOrderFile);
    std::printf("%d work orders added in %.0f ms\n", records, millisecondsSince(seedingOrders));
    std::fflush(stdout);
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv) {
    const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (seedFiles(argc, argv, records) != 0) return 1;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("JOBLYNX-bench"));
    ui::initialise();
    app::installWarningService();
    app::registerBrowses();
    PaintWatch watch;
    paintWatch = &watch;
    QCoreApplication::instance()->installEventFilter(&watch);
    const double frameShown = openFrame();
    if (frameShown < 0) return 1;
    std::printf("frame and About painted %.1f ms after the frame procedure started\n", frameShown);
    std::printf("customers by name, opened from the frame's menu\n");

    OpenBrowse browse;
    const auto [firstOpening, opening] =
        openingTimes(&app::BRWSECUSTNAME, app::kCustomerNameBrowseWindow, browse);
    ui::ListControl* list = browse.list;
    auto rowText = [&](int row) { return list->cellText(row, 0).toStdString(); };
    const int page = list->rowCount();
    Peer peer(records, page);
    const std::string columns = "SELECT id, first, last, address FROM customer ";
    const std::string order = " ORDER BY last COLLATE NOCASE, first COLLATE NOCASE, address "
                              "COLLATE NOCASE";
    const double peerOpening = peer.readPage(columns + order + " LIMIT " + std::to_string(page));
    report("first opening", firstOpening, peerOpening);
    report("opening", opening, peerOpening);

    const std::string firstRow = rowText(1);
    const double pageDown = timeUntil([&] { press(list, Qt::Key_PageDown, ""); },
                                      [&] { return rowText(1) != firstRow; });
    report("page down", pageDown,
           peer.readPage(columns + "WHERE last COLLATE NOCASE > '" + rowText(page) + "'" + order +
                         " LIMIT " + std::to_string(page)));

    char lastName[32];
    std::snprintf(lastName, sizeof lastName, "N%06d, Ann", records - 1);
    const double bottom = timeUntil([&] { press(list, Qt::Key_End, ""); },
                                    [&] { return rowText(list->highlighted()) == lastName; });
    report("scroll to bottom", bottom,
           peer.readPage(columns +
                         "ORDER BY last COLLATE NOCASE DESC, first COLLATE NOCASE DESC, "
                         "address COLLATE NOCASE DESC LIMIT " +
                         std::to_string(page)));

    // "N0" then "5" lands on the middle record of 100,000 (any multiple of 20,000 up to it).
    if (records % 20000 == 0 && records <= 100000) {
        char target[32];
        std::snprintf(target, sizeof target, "N%06d, Ann", records / 2);
        const std::string digits = std::string(target).substr(1, 2);
        const char* settled = "N000000, Ann";
        // Each key is handled before the next is typed.
        for (const std::string& key : {std::string("n"), digits.substr(0, 1)}) {
            press(list, key == "n" ? int(Qt::Key_N) : Qt::Key_0 + (key[0] - '0'), key.c_str());
            for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        if (rowText(list->highlighted()) != settled) return 1;
        const double locator = timeUntil(
            [&] { press(list, Qt::Key_0 + (digits[1] - '0'), digits.substr(1, 1).c_str()); },
            [&] { return rowText(list->highlighted()) == target; });
        report("locator jump", locator,
               peer.readPage(columns + "WHERE last COLLATE NOCASE >= 'N" + digits + "'" + order +
                             " LIMIT " + std::to_string(page)));
    }

    closeBrowse(browse);
    return benchWorkOrders(peer, records);
}
