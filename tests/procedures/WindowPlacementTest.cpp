/*
 * Tests how a window's position, size and maximized state are restored from and saved to an INI
 * file, and how the entries of such a file are found, read and written. A placement test builds a
 * fresh ConfigFolder, writes an INI text there if it needs one, opens a real Qt window through
 * OpenWindow, calls the restore or save function and compares pixels or file entries. The folder
 * has to come first, because it works through the XDG_CONFIG_HOME variable. The file holds units
 * and the windows use pixels, so expected numbers differ by the two factors of the scale.
 */
#include "app/procedures/WindowPlacement.h"

#include "platform/ui/Ini.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace qz::app {
namespace {

// Owns the one QApplication that widgets need, created before the first test and destroyed after
// the last. GoogleTest takes ownership of a registered environment, so nothing here deletes it.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Picks the offscreen platform only when the caller has set none, so the tests run without
        // a display yet can be pointed at a real one. QApplication reads the variable when it is
        // built, so it is set first.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
        QCoreApplication::setApplicationName(QStringLiteral("JOBLYNX"));
    }
    void TearDown() override { app_.reset(); }

private:
    // QApplication keeps references to argc and argv for its whole life, so they are members;
    // being declared before app_, they are also destroyed after it.
    int argc_ = 1;
    char name_[16] = "placement_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};
::testing::Environment* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

const QString kFile = QStringLiteral("JOBLYNX.INI");
// One unit is 2 pixels across and 3 down, so a unit mix-up shows.
constexpr PlacementScale kScale{2.0, 3.0};
const QRect kDeclared(60, 90, 400, 300); // pixels

// A fresh configuration folder for each case, so the INI file of one case never leaks into
// the next.
class ConfigFolder {
public:
    // The variable belongs to the whole process, so only one ConfigFolder may be alive at a time.
    ConfigFolder() : dir_(false) { setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1); }
    ~ConfigFolder() { unsetenv("XDG_CONFIG_HOME"); }
    std::string iniPath() const { return dir_.path() + "/JOBLYNX/JOBLYNX.INI"; }
    void writeIni(const std::string& text) const {
        std::filesystem::create_directories(dir_.path() + "/JOBLYNX");
        std::ofstream(iniPath()) << text;
    }
    std::string readIni() const {
        std::ifstream in(iniPath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The entries of one section of the file as it stands on disk.
    std::map<std::string, std::string> section(const std::string& name) const {
        // The wanted header turns inside on and the next other header turns it off. The split is
        // at the first '=', so "XPosit=40" gives XPosit and 40, and a value may contain '='
        // itself. A repeated entry keeps its last value, and a missing file or section gives an
        // empty map.
        std::map<std::string, std::string> entries;
        std::istringstream lines(readIni());
        bool inside = false;
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.front() == '[') {
                inside = line == "[" + name + "]";
            } else if (inside && line.find('=') != std::string::npos) {
                entries[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
            }
        }
        return entries;
    }

private:
    test::TempDir dir_;
};

enum class Kind { TopLevel, MdiChild };
enum class Frame { Sizable, Fixed };

// A window as a procedure opens it: a top-level window or an MDI sub-window at its declared
// geometry, shown, optionally maximized by its declaration.
class OpenWindow {
public:
    OpenWindow(Kind kind, Frame frame, bool declaredMaximized) {
        if (kind == Kind::TopLevel) {
            top_ = std::make_unique<QWidget>();
            window_ = top_.get();
            if (frame == Frame::Fixed) top_->setFixedSize(kDeclared.size());
            top_->setGeometry(kDeclared);
        } else {
            area_ = std::make_unique<QMdiArea>();
            area_->resize(1600, 1200);
            area_->show();
            // addSubWindow() wraps the content in a sub-window that belongs to the area, so
            // deleting the area frees both and the raw pointers need no delete.
            auto* content = new QWidget;
            if (frame == Frame::Fixed) content->setFixedSize(300, 200);
            QMdiSubWindow* sub = area_->addSubWindow(content);
            window_ = sub;
            // The sub-window is larger than its content by its frame, so a fixed one takes its
            // size from the content instead of from kDeclared.
            if (frame == Frame::Fixed)
                sub->adjustSize();
            else
                sub->resize(kDeclared.size());
            sub->move(kDeclared.topLeft());
        }
        window_->show();
        // Read back from Qt before any maximizing, not copied from kDeclared, because a fixed
        // sub-window ends up with a size of its own.
        declared_ = window_->geometry();
        if (declaredMaximized) window_->setWindowState(Qt::WindowMaximized);
        QApplication::processEvents();
    }
    QWidget& window() { return *window_; }
    QRect declared() const { return declared_; }
    // The geometry the window has when it is not maximized; un-maximizes it.
    QRect normalGeometry() {
        // Clears just the maximized bit and leaves other state flags as they are; pending events
        // are handled before the geometry is read.
        window_->setWindowState(window_->windowState() & ~Qt::WindowMaximized);
        QApplication::processEvents();
        return window_->geometry();
    }

private:
    // Exactly one of area_ and top_ is set, according to the kind; window_ points into it without
    // owning anything.
    std::unique_ptr<QMdiArea> area_;
    std::unique_ptr<QWidget> top_;
    QWidget* window_ = nullptr;
    QRect declared_;
};

std::string kindName(Kind kind) {
    return kind == Kind::TopLevel ? "top-level" : "MDI child";
}

// Saved units 40, 20, 250, 150 are pixels 80, 60, 500, 450.
const QRect kSaved(80, 60, 500, 450);

TEST(RestoreWindowPlacement, EdgeCasesAgainstRealIniFiles) {
    enum class Expect { Declared, Saved, SavedPosition };
    struct Case {
        const char* what;
        const char* ini; // the file, or nullptr for none
        Frame frame;
        bool declaredMaximized;
        Expect geometry; // the normal geometry after the restore
        bool maximized;
    };
    // The rows pin down three levels. An XPosit of 0, missing or empty means nothing was saved,
    // and even Maximize is ignored. With an XPosit, a zero YPosit, Width or Height drops the whole
    // geometry of a sizable window, but Maximize still counts. A window that is already maximized
    // keeps its normal geometry and takes only Maximize, where Yes maximizes while yes and 1 do
    // not. Values are rounded first: 39.6, 20.4 and 249.5 become 40, 20 and 250, which is kSaved
    // again, while 0.4 becomes 0.
    const Case cases[] = {
        {"no file at all", nullptr, Frame::Sizable, false, Expect::Declared, false},
        {"another window's section only",
         "[UpdtProc]\nMaximize=Yes\nXPosit=40\nYPosit=20\nWidth=250\nHeight=150\n", Frame::Sizable,
         false, Expect::Declared, false},
        {"XPosit 0 restores nothing, not even Maximize Yes",
         "[UpdtCustomer]\nMaximize=Yes\nXPosit=0\nYPosit=20\nWidth=250\nHeight=150\n",
         Frame::Sizable, false, Expect::Declared, false},
        {"XPosit missing restores nothing",
         "[UpdtCustomer]\nMaximize=Yes\nYPosit=20\nWidth=250\nHeight=150\n", Frame::Sizable, false,
         Expect::Declared, false},
        {"XPosit empty restores nothing",
         "[UpdtCustomer]\nMaximize=Yes\nXPosit=\nYPosit=20\nWidth=250\nHeight=150\n",
         Frame::Sizable, false, Expect::Declared, false},
        {"saved normal geometry, then maximized",
         "[UpdtCustomer]\nMaximize=Yes\nXPosit=40\nYPosit=20\nWidth=250\nHeight=150\n",
         Frame::Sizable, false, Expect::Saved, true},
        {"Maximize No",
         "[UpdtCustomer]\nMaximize=No\nXPosit=40\nYPosit=20\nWidth=250\nHeight=150\n",
         Frame::Sizable, false, Expect::Saved, false},
        {"Maximize 1", "[UpdtCustomer]\nMaximize=1\nXPosit=40\nYPosit=20\nWidth=250\nHeight=150\n",
         Frame::Sizable, false, Expect::Saved, false},
        {"Maximize yes in lower case",
         "[UpdtCustomer]\nMaximize=yes\nXPosit=40\nYPosit=20\nWidth=250\nHeight=150\n",
         Frame::Sizable, false, Expect::Saved, false},
        {"Maximize empty",
         "[UpdtCustomer]\nMaximize=\nXPosit=40\nYPosit=20\nWidth=250\nHeight=150\n", Frame::Sizable,
         false, Expect::Saved, false},
        {"Maximize missing", "[UpdtCustomer]\nXPosit=40\nYPosit=20\nWidth=250\nHeight=150\n",
         Frame::Sizable, false, Expect::Saved, false},
        {"fixed-size window takes only the position",
         "[UpdtCustomer]\nMaximize=No\nXPosit=40\nYPosit=20\nWidth=250\nHeight=150\n", Frame::Fixed,
         false, Expect::SavedPosition, false},
        {"fixed-size window without a saved size",
         "[UpdtCustomer]\nMaximize=No\nXPosit=40\nYPosit=20\n", Frame::Fixed, false,
         Expect::SavedPosition, false},
        {"Width 0 keeps declared position and size",
         "[UpdtCustomer]\nMaximize=Yes\nXPosit=40\nYPosit=20\nWidth=0\nHeight=150\n",
         Frame::Sizable, false, Expect::Declared, true},
        {"Height missing keeps declared position and size",
         "[UpdtCustomer]\nMaximize=No\nXPosit=40\nYPosit=20\nWidth=250\n", Frame::Sizable, false,
         Expect::Declared, false},
        {"YPosit 0 skips the geometry but applies Maximize",
         "[UpdtCustomer]\nMaximize=Yes\nXPosit=40\nYPosit=0\nWidth=250\nHeight=150\n",
         Frame::Sizable, false, Expect::Declared, true},
        {"maximized by its declaration keeps its geometry, Maximize Yes",
         "[UpdtCustomer]\nMaximize=Yes\nXPosit=40\nYPosit=20\nWidth=250\nHeight=150\n",
         Frame::Sizable, true, Expect::Declared, true},
        {"maximized by its declaration keeps its geometry, Maximize No",
         "[UpdtCustomer]\nMaximize=No\nXPosit=40\nYPosit=20\nWidth=250\nHeight=150\n",
         Frame::Sizable, true, Expect::Declared, false},
        {"XPosit 0 leaves a declared maximized window maximized",
         "[UpdtCustomer]\nMaximize=No\nXPosit=0\n", Frame::Sizable, true, Expect::Declared, true},
        {"fractions round to whole units",
         "[UpdtCustomer]\nMaximize=No\nXPosit=39.6\nYPosit=20.4\nWidth=249.5\nHeight=150\n",
         Frame::Sizable, false, Expect::Saved, false},
        {"a fraction that rounds to 0 is 0",
         "[UpdtCustomer]\nMaximize=Yes\nXPosit=0.4\nYPosit=20\n", Frame::Sizable, false,
         Expect::Declared, false},
        {"a number that is no number is 0",
         "[UpdtCustomer]\nMaximize=No\nXPosit=40\nYPosit=20\nWidth=wide\nHeight=150\n",
         Frame::Sizable, false, Expect::Declared, false},
        {"a number beyond any screen is 0",
         "[UpdtCustomer]\nMaximize=No\nXPosit=40\nYPosit=20\nWidth=1e30\nHeight=150\n",
         Frame::Sizable, false, Expect::Declared, false},
    };
    for (const Kind kind : {Kind::TopLevel, Kind::MdiChild}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(kindName(kind) + ": " + c.what);
            // Declared before the window, so it outlives it: the window is destroyed first, then
            // the variable and the folder go.
            const ConfigFolder config;
            if (c.ini) config.writeIni(c.ini);
            OpenWindow open(kind, c.frame, c.declaredMaximized);
            RestoreWindowPlacement(open.window(), kFile, QStringLiteral("UpdtCustomer"), kScale);
            QApplication::processEvents();
            // Has to come before normalGeometry(), which un-maximizes the window.
            EXPECT_EQ(open.window().isMaximized(), c.maximized);
            QRect expected = open.declared();
            if (c.geometry == Expect::Saved) expected = kSaved;
            if (c.geometry == Expect::SavedPosition) expected.moveTo(kSaved.topLeft());
            EXPECT_EQ(open.normalGeometry(), expected);
        }
    }
}

TEST(RestoreWindowPlacement, PositionOutsideTheScreenIsAppliedUnchanged) {
    for (const Kind kind : {Kind::TopLevel, Kind::MdiChild}) {
        SCOPED_TRACE(kindName(kind));
        const ConfigFolder config;
        config.writeIni("[Main]\nMaximize=No\nXPosit=-400\nYPosit=9000\nWidth=250\nHeight=150\n");
        OpenWindow open(kind, Frame::Sizable, false);
        RestoreWindowPlacement(open.window(), kFile, QStringLiteral("Main"), kScale);
        // Nothing is clamped to the screen or the area: -400 * 2 is -800 and 9000 * 3 is 27000,
        // while 250 by 150 units is 500 by 450 pixels.
        EXPECT_EQ(open.window().geometry(), QRect(-800, 27000, 500, 450));
    }
}

TEST(SaveWindowPlacement, WritesTheNormalGeometryInUnitsAndLeavesTheWindowNotMaximized) {
    for (const Kind kind : {Kind::TopLevel, Kind::MdiChild}) {
        for (const bool maximized : {false, true}) {
            SCOPED_TRACE(kindName(kind) + (maximized ? ", maximized" : ", normal"));
            const ConfigFolder config;
            config.writeIni("[UpdtProc]\nMaximize=Yes\nXPosit=7\nYPosit=8\nWidth=9\nHeight=10\n");
            OpenWindow open(kind, Frame::Sizable, false);
            open.window().setGeometry(kSaved);
            if (maximized) open.window().setWindowState(Qt::WindowMaximized);
            QApplication::processEvents();
            SaveWindowPlacement(open.window(), kFile, QStringLiteral("UpdtCustomer"), kScale);
            // Saving a maximized window brings it back to normal, yet the entry below must say
            // Yes, so the state has to be noted before it changes.
            EXPECT_FALSE(open.window().isMaximized());
            // This is kSaved divided by the scale: 80 / 2 = 40, 60 / 3 = 20, 500 / 2 = 250 and 450
            // / 3 = 150.
            const std::map<std::string, std::string> written{{"Maximize", maximized ? "Yes" : "No"},
                                                             {"XPosit", "40"},
                                                             {"YPosit", "20"},
                                                             {"Width", "250"},
                                                             {"Height", "150"}};
            EXPECT_EQ(config.section("UpdtCustomer"), written);
            const std::map<std::string, std::string> untouched{{"Maximize", "Yes"},
                                                               {"XPosit", "7"},
                                                               {"YPosit", "8"},
                                                               {"Width", "9"},
                                                               {"Height", "10"}};
            EXPECT_EQ(config.section("UpdtProc"), untouched);
        }
    }
}

// Opened with a saved maximized placement, closed, opened again: the same placement each time.
TEST(SaveWindowPlacement, MaximizedPlacementSurvivesEveryOpening) {
    for (const Kind kind : {Kind::TopLevel, Kind::MdiChild}) {
        SCOPED_TRACE(kindName(kind));
        const ConfigFolder config;
        config.writeIni(
            "[BrwseCustName]\nMaximize=Yes\nXPosit=40\nYPosit=20\nWidth=250\nHeight=150\n");
        // Taken from the text written above, before any window opens; every round must write back
        // just these entries, so a drift by one unit or a lost Maximize shows up.
        const std::map<std::string, std::string> first = config.section("BrwseCustName");
        for (int opening = 0; opening < 3; ++opening) {
            OpenWindow open(kind, Frame::Sizable, false);
            RestoreWindowPlacement(open.window(), kFile, QStringLiteral("BrwseCustName"), kScale);
            QApplication::processEvents();
            EXPECT_TRUE(open.window().isMaximized());
            SaveWindowPlacement(open.window(), kFile, QStringLiteral("BrwseCustName"), kScale);
            QApplication::processEvents();
            EXPECT_FALSE(open.window().isMaximized());
            EXPECT_EQ(open.window().geometry(), kSaved);
            EXPECT_EQ(config.section("BrwseCustName"), first);
        }
    }
}

// Pixels that are no whole number of units settle after the first save.
TEST(SaveWindowPlacement, GeometrySettlesAfterOneSave) {
    const ConfigFolder config;
    // These factors do not divide the pixels evenly: 101 / 1.75 is about 57.7 units, and the
    // nearest whole unit, 58, is 101.5 pixels. So the first round trip may shift the window a
    // little.
    const PlacementScale scale{1.75, 2.125};
    OpenWindow open(Kind::MdiChild, Frame::Sizable, false);
    open.window().setGeometry(QRect(101, 77, 503, 419));
    SaveWindowPlacement(open.window(), kFile, QStringLiteral("ScrnMerge"), scale);
    RestoreWindowPlacement(open.window(), kFile, QStringLiteral("ScrnMerge"), scale);
    const QRect settled = open.window().geometry();
    // Half a unit is about 0.9 pixels across and 1.1 down, to which rounding to whole pixels adds;
    // hence the limits 1 and 2.
    EXPECT_LE(std::abs(settled.x() - 101), 1);
    EXPECT_LE(std::abs(settled.height() - 419), 2);
    // The second round trip starts from pixels that came out of whole units, so neither the
    // geometry nor the file may change.
    const std::string once = config.readIni();
    SaveWindowPlacement(open.window(), kFile, QStringLiteral("ScrnMerge"), scale);
    RestoreWindowPlacement(open.window(), kFile, QStringLiteral("ScrnMerge"), scale);
    EXPECT_EQ(open.window().geometry(), settled);
    EXPECT_EQ(config.readIni(), once);
}

TEST(PlacementSections, EveryWindowHasItsOwnSection) {
    // The name is given in upper case and yields the mixed-case section of the file. Spellings
    // such as UpdtWORcmnd and BrwsCustID follow no common rule, so they cannot be worked out from
    // the name.
    EXPECT_EQ(placementSection("MAIN"), "Main");
    EXPECT_EQ(placementSection("UPDTWORCMND"), "UpdtWORcmnd");
    EXPECT_EQ(placementSection("BRWSECUSTNAME"), "BrwseCustName");
    EXPECT_EQ(placementSection("BRWSCUSTID"), "BrwsCustID");
    EXPECT_EQ(placementSection("SCRNWOTECHRPRT"), "ScrnWOTechRprt");
    EXPECT_EQ(placementSection("REPORTPREVIEW"), "");
    EXPECT_EQ(placementSection("SCRNABOUT"), "");
    std::map<std::string_view, int> uses;
    // Counts the sections by name: two entries sharing one would leave fewer map keys than table
    // entries, and the two windows would overwrite each other's placement.
    for (const PlacementSection& entry : kPlacementSections) ++uses[entry.section];
    EXPECT_EQ(uses.size(), kPlacementSections.size());
}

TEST(IniFile, NameWithoutDirectoryLivesInTheConfigurationFolder) {
    const ConfigFolder config;
    EXPECT_EQ(ui::iniFilePath(kFile).toStdString(), config.iniPath());
    EXPECT_EQ(ui::writeIniEntry(QStringLiteral("Main"), QStringLiteral("XPosit"),
                                QStringLiteral("12"), kFile),
              0);
    EXPECT_EQ(config.readIni(), "[Main]\nXPosit=12\n");
    EXPECT_EQ(ui::readIniEntry(QStringLiteral("Main"), QStringLiteral("XPosit"), QString(), kFile),
              QStringLiteral("12"));
    // Entry names are matched with their case, so xposit does not find XPosit and the default
    // comes back, just as for a missing section.
    EXPECT_EQ(ui::readIniEntry(QStringLiteral("Main"), QStringLiteral("xposit"),
                               QStringLiteral("none"), kFile),
              QStringLiteral("none"));
    EXPECT_EQ(ui::readIniEntry(QStringLiteral("Gone"), QStringLiteral("XPosit"),
                               QStringLiteral("d"), kFile),
              QStringLiteral("d"));
}

TEST(IniFile, PathsWithADirectoryAndHandWrittenValues) {
    const test::TempDir dir(false);
    const QString path = QString::fromStdString(dir.file("other.ini"));
    EXPECT_EQ(ui::iniFilePath(path), path);
    EXPECT_EQ(ui::readIniEntry(QStringLiteral("S"), QStringLiteral("E"), QStringLiteral("d"), path),
              QStringLiteral("d"));
    // The comma must stay part of one value instead of splitting it into a list, and the blanks
    // around the name and the value are dropped, so "F = spaced " reads as spaced.
    std::ofstream(dir.file("other.ini")) << "[S]\nE=a, b\nF = spaced \n";
    EXPECT_EQ(ui::readIniEntry(QStringLiteral("S"), QStringLiteral("E"), QString(), path),
              QStringLiteral("a, b"));
    EXPECT_EQ(ui::readIniEntry(QStringLiteral("S"), QStringLiteral("F"), QString(), path),
              QStringLiteral("spaced"));
    const QString unwritable =
        QString::fromStdString(dir.file("missing/dir/")) + QStringLiteral("x.ini");
    // With a plain file called missing, no folder can be made below it, so the write has to fail
    // even for the super-user.
    std::ofstream(dir.file("missing")) << "a file where a folder should be";
    EXPECT_NE(ui::writeIniEntry(QStringLiteral("S"), QStringLiteral("E"), QStringLiteral("v"),
                                unwritable),
              0);
}

} // namespace
} // namespace qz::app
