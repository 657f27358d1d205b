// Memo files this engine writes, read by other DBF programs (python3-dbf, python3-dbfread), and
// memo files python3-dbf writes, read here.
#include "drivers/dbase3/DbfTable.h"
#include "drivers/dbase3/DbtMemo.h"
#include "tests/dbase3/XbTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace qz::xb {
namespace {

constexpr const char* Python = "/usr/bin/python3";

// Standard error is folded into the output, so a failing script's traceback appears in the
// assertion message. The status is the raw one from pclose, a wait status and not an exit code, so
// callers only compare it with zero. It stays -1 when the pipe can't be opened.
std::string run(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    status = -1;
    if (!pipe) return output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    status = pclose(pipe);
    return output;
}

// A module counts as present only if a child interpreter can import it, and the interpreter itself
// must be executable.
bool pythonHas(const char* module) {
    int status = -1;
    run(std::string(Python) + " -c 'import " + module + "'", status);
    return ::access(Python, X_OK) == 0 && status == 0;
}

// The loop variable must be unsigned: with a signed char a byte such as 0xE9 would be negative and
// index outside the digit table. Here 0xE9 gives digits 14 and 9, "e9".
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Memo texts of every size class: one block, exactly full with the terminator, several blocks,
// line breaks and Windows-1252 letters. An empty entry is a record without a memo.
const std::vector<std::string>& texts() {
    // Both tests use this order: text i belongs to record i + 1, so a reordering is harmless but
    // the records and the expected list must come from the same vector.
    static const std::vector<std::string> t = {
        "short",
        std::string(509, 'a'),
        std::string(510, 'b'),
        "",
        "line one\r\nline two\r\n\xe9t\xe9 \xe0 Z\xfcrich",
        std::string(3000, 'c') + "end",
        std::string(1022, 'd'),
    };
    return t;
}

// Prints each record's memo as hex (a dash for none), as the named peer reads it.
std::string peerScript(const char* peer) {
    // The caller passes the script to the shell inside double quotes, so it may hold single quotes
    // only, and no dollar signs or backquotes.
    if (std::string(peer) == "dbfread")
        return "import dbfread\n"
               "for r in dbfread.DBF('T.DBF', encoding='cp1252'):\n"
               "    m = r['NOTES']\n"
               "    print(m.encode('cp1252').hex() if m else '-')\n";
    return "import dbf\n"
           "t = dbf.Table('T.DBF', codepage='cp1252')\n"
           "t.open()\n"
           "for r in t:\n"
           "    m = r.notes\n"
           "    print(m.encode('cp1252').hex() if m else '-')\n";
}

class DbtInteropTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the session ends before the directory object
    // goes.
    test::TempDir dir;
    test::EngineSession session;
};

TEST_F(DbtInteropTest, OurMemosReadByOtherPrograms) {
    for (const char* peer : {"dbfread", "dbf"})
        if (!pythonHas(peer)) GTEST_SKIP() << "python3 module " << peer << " is not installed";
    const DbfFieldDef fields[] = {{"NAME", 'C', 10, 0}, {"NOTES", 'M', 10, 0}};
    ASSERT_EQ(dbfCreate("T.DBF", fields, StandardDialect), 0);
    ASSERT_EQ(dbtCreate("T.DBT", MemoDialect, 1), 0);
    int t = -1, m = -1;
    ASSERT_EQ(dbfOpen("T.DBF", StandardDialect, t), 0);
    ASSERT_EQ(dbtOpen("T.DBT", 0, m), 0);
    for (const std::string& text : texts()) {
        // Each memo is first written shorter and then rewritten, in place or appended.
        uint32_t block = 0;
        // The first write takes a third of the text plus one character. For 510 characters that is
        // 171, which fit in one block, while the full text needs two and therefore moves; for 509
        // the rewrite stays in place. The second write updates block, so the record stores the
        // memo's final position.
        if (!text.empty()) {
            ASSERT_EQ(dbtWrite(m, MemoAppend, text.substr(0, text.size() / 3 + 1), block), 0);
            ASSERT_EQ(dbtWrite(m, MemoRewrite, text, block), 0);
        }
        ASSERT_EQ(dbfFieldPut(t, 0, "row"), 0);
        // Block 0 is the file header and can't hold a memo, so zero stands for an empty entry, and
        // the field is then put as empty text.
        ASSERT_EQ(block ? dbfFieldPut(t, 1, &block) : dbfFieldPutText(t, 1, ""), 0);
        uint32_t r = 0;
        ASSERT_EQ(dbfWrite(t, WriteAppend, r), 0);
    }
    // Both files are closed before the peers start, so they read what the engine leaves on disk.
    ASSERT_EQ(dbfClose(t), 0);
    ASSERT_EQ(dbtClose(m), 0);

    std::string expected;
    for (const std::string& text : texts()) expected += (text.empty() ? "-" : hex(text)) + "\n";
    for (const char* peer : {"dbfread", "dbf"}) {
        int status = -1;
        const std::string output =
            run(std::string(Python) + " -c \"" + peerScript(peer) + "\"", status);
        EXPECT_EQ(status, 0) << peer << ": " << output;
        EXPECT_EQ(output, expected) << peer;
    }
}

TEST_F(DbtInteropTest, TheirMemosReadHere) {
    if (!pythonHas("dbf")) GTEST_SKIP() << "python3 module dbf is not installed";
    std::string script = "import dbf\n"
                         "t = dbf.Table('P.DBF', 'NAME C(10); NOTES M', dbf_type='db3', "
                         "codepage='cp1252')\n"
                         "t.open(dbf.READ_WRITE)\n";
    // Hex keeps line breaks and accented bytes out of both the shell command and the Python
    // source.
    for (const std::string& text : texts())
        script += "t.append(('row', bytes.fromhex('" + hex(text) + "').decode('cp1252')))\n";
    script += "t.close()\n";
    int status = -1;
    const std::string output = run(std::string(Python) + " -c \"" + script + "\"", status);
    ASSERT_EQ(status, 0) << output;

    int t = -1, m = -1;
    ASSERT_EQ(dbfOpen("P.DBF", StandardDialect, t), 0);
    ASSERT_EQ(dbtOpen("P.DBT", openflag::ReadOnly, m), 0);
    for (uint32_t r = 1; r <= texts().size(); ++r) {
        ASSERT_EQ(dbfRead(t, r), 0);
        uint32_t block = 0;
        ASSERT_EQ(dbfFieldGet(t, 1, &block), 0);
        const std::string& text = texts()[r - 1];
        // The view stays empty when the field names no block, which is what the empty entry must
        // compare equal to.
        std::string_view read;
        if (block != 0) {
            ASSERT_EQ(dbtRead(m, block, MemoAsStored, read), 0);
        }
        EXPECT_EQ(std::string(read), text) << r;
    }
    EXPECT_EQ(dbfClose(t), 0);
    EXPECT_EQ(dbtClose(m), 0);
}

} // namespace
} // namespace qz::xb
