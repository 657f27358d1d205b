#include "tests/dbase3/Db3TestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace qz::test {
namespace {

std::unique_ptr<Db3Declaration> table() {
    return std::make_unique<Db3Declaration>("S", 10, std::vector<FieldSpec>{{0, "S:NAME", 18, 10}});
}

// Runs body in a child process with its own declaration of the table; its result is the exit
// status.
int inChild(int (*body)(Db3Declaration& d)) {
    const pid_t pid = fork();
    if (pid == 0) {
        auto d = table();
        const int result = d->open() == 0 ? body(*d) : 100;
        _exit(result);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

class Db3Shared : public ::testing::Test {
protected:
    void SetUp() override {
        d = table();
        ASSERT_EQ(d->create(), 0);
        ASSERT_EQ(d->open(), 0);
        d->setText(0, 10, "FIRST");
        d->call(OP_ADD);
        ASSERT_EQ(d->error(), 0);
    }
    TempDir dir;
    std::unique_ptr<Db3Declaration> d;
};

TEST_F(Db3Shared, AWatchedPutLosesToAnotherProgramsChange) {
    d->call(OP_WATCH_NEXT);
    ASSERT_EQ(d->withPointer(OP_GET_BY_POINTER, 1), 0);
    EXPECT_EQ(inChild([](Db3Declaration& c) {
                  c.withPointer(OP_GET_BY_POINTER, 1);
                  c.setText(0, 10, "CHILD");
                  c.call(OP_PUT);
                  return c.error();
              }),
              0);
    d->setText(0, 10, "PARENT");
    d->call(OP_PUT);
    EXPECT_EQ(d->error(), 89);
    d->withPointer(OP_GET_BY_POINTER, 1);
    EXPECT_EQ(d->text(0, 10), "CHILD");
    // Without a watch the put goes through.
    d->setText(0, 10, "PARENT");
    d->call(OP_PUT);
    EXPECT_EQ(d->error(), 0);
}

TEST_F(Db3Shared, AHoldWaitsForTheHolderAndTimesOut) {
    d->call(OP_HOLD_NEXT_TIMED, ArgPacker().word(1));
    ASSERT_EQ(d->withPointer(OP_GET_BY_POINTER, 1), 0);
    EXPECT_EQ(inChild([](Db3Declaration& c) {
                  c.call(OP_HOLD_NEXT_TIMED, ArgPacker().word(1));
                  return c.withPointer(OP_GET_BY_POINTER, 1);
              }),
              43);
    // A put of the held record waits for nobody but this program.
    EXPECT_EQ(inChild([](Db3Declaration& c) {
                  c.withPointer(OP_GET_BY_POINTER, 1);
                  c.call(OP_PUT);
                  return c.error();
              }),
              5);
    d->call(OP_RELEASE);
    EXPECT_EQ(inChild([](Db3Declaration& c) {
                  c.call(OP_HOLD_NEXT_TIMED, ArgPacker().word(1));
                  return c.withPointer(OP_GET_BY_POINTER, 1);
              }),
              0);
}

// One end of a pipe each way between the test and its child: whole ints, in order.
struct Channel {
    Channel() {
        if (pipe(toChild) != 0 || pipe(toParent) != 0) toChild[0] = -1;
    }
    bool ok() const { return toChild[0] >= 0; }
    static void send(int fd, int value) {
        if (write(fd, &value, sizeof value) != sizeof value) _exit(102);
    }
    static int receive(int fd) {
        int value = -1;
        return read(fd, &value, sizeof value) == sizeof value ? value : -1;
    }
    // Each side keeps only its own ends, so that a side that ends early is seen as gone.
    void keepChildEnds() {
        drop(toChild[1]);
        drop(toParent[0]);
    }
    void keepParentEnds() {
        drop(toChild[0]);
        drop(toParent[1]);
    }
    static void drop(int& fd) {
        close(fd);
        fd = -1;
    }
    ~Channel() {
        for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]})
            if (fd >= 0) close(fd);
    }
    int toChild[2] = {-1, -1};
    int toParent[2] = {-1, -1};
};

// A put locks its record for as long as it runs and is refused at once (5) while another
// program holds the record; it goes through once that program's own put has let it go.
TEST_F(Db3Shared, PutsOfOneRecordSerialiseOnItsLock) {
    Channel channel;
    ASSERT_TRUE(channel.ok());
    d->call(OP_HOLD_NEXT);
    ASSERT_EQ(d->withPointer(OP_GET_BY_POINTER, 1), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        channel.keepChildEnds();
        auto c = table();
        if (c->open() != 0 || c->withPointer(OP_GET_BY_POINTER, 1) != 0) _exit(100);
        c->setText(0, 10, "CHILD");
        c->call(OP_PUT);
        Channel::send(channel.toParent[1], c->error());
        if (Channel::receive(channel.toChild[0]) != 0) _exit(103);
        c->call(OP_PUT);
        Channel::send(channel.toParent[1], c->error());
        _exit(0);
    }
    channel.keepParentEnds();
    // The child is still there, waiting for the parent's put, only when this holds.
    ASSERT_EQ(Channel::receive(channel.toParent[0]), 5);
    d->setText(0, 10, "PARENT");
    d->call(OP_PUT);
    EXPECT_EQ(d->error(), 0);
    Channel::send(channel.toChild[1], 0);
    EXPECT_EQ(Channel::receive(channel.toParent[0]), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(d->withPointer(OP_GET_BY_POINTER, 1), 0);
    EXPECT_EQ(d->text(0, 10), "CHILD");
}

// Three programs add one to a counter under holds: a holder reads the record again once its
// lock is granted, so the value another holder wrote in the meantime is never lost.
TEST_F(Db3Shared, IncrementsUnderHoldsAreNeverLost) {
    constexpr int Programs = 3, Increments = 150;
    d->withPointer(OP_GET_BY_POINTER, 1);
    d->setText(0, 10, "0");
    d->call(OP_PUT);
    ASSERT_EQ(d->error(), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < Programs; ++p) {
        const pid_t pid = fork();
        if (pid == 0) {
            auto c = table();
            if (c->open() != 0) _exit(100);
            for (int i = 0; i < Increments;) {
                c->call(OP_HOLD_NEXT_TIMED, ArgPacker().word(10));
                const int read = c->withPointer(OP_GET_BY_POINTER, 1);
                if (read == 43) continue;
                if (read != 0) _exit(100 + read % 100);
                c->setText(0, 10, std::to_string(std::stoi(c->text(0, 10)) + 1));
                c->call(OP_PUT);
                // A put refused while another holder reads (32) wrote nothing: start over.
                if (c->error() == 32) continue;
                if (c->error() != 0) _exit(c->error());
                ++i;
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    }
    ASSERT_EQ(d->withPointer(OP_GET_BY_POINTER, 1), 0);
    EXPECT_EQ(d->text(0, 10), std::to_string(Programs * Increments));
}

// Another program holding one lock a write needs: a byte range of one file, locked in a child
// process until the holder goes.
class OtherProgramsLock {
public:
    OtherProgramsLock(const std::string& path, uint64_t offset, uint64_t length) {
        if (pipe(ready_) != 0 || pipe(release_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready_[0]);
            close(release_[1]);
            FileId f = NoFile;
            if (posixFileIo().open(path, access::ReadWrite | access::DenyNone, false, false, f) ||
                posixFileIo().lock(f, offset, length, true))
                _exit(1);
            Channel::send(ready_[1], 0);
            Channel::receive(release_[0]);
            _exit(0);
        }
        close(ready_[1]);
        close(release_[0]);
        held_ = Channel::receive(ready_[0]) == 0;
    }
    ~OtherProgramsLock() {
        close(release_[1]);
        close(ready_[0]);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    bool held() const { return held_; }

private:
    int ready_[2] = {-1, -1}, release_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool held_ = false;
};

std::string bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every file of the table (DBF, DBT and both NDX), byte for byte.
using Files = std::map<std::string, std::string>;
Files tableFiles() {
    Files files;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        files[entry.path().filename().string()] = bytesOf(entry.path());
    return files;
}

// The names of the files that differ.
std::string changedFiles(const Files& before, const Files& after) {
    std::string changed;
    for (const auto& [name, bytes] : after)
        if (!before.contains(name) || before.at(name) != bytes) changed += name + " ";
    return changed;
}

bool isIndex(const std::string& file) {
    return file.ends_with(".NDX");
}

int appendOne(Db3Declaration& d) {
    d.setText(people::Name, 10, "APPENDED");
    d.setMemo(0, "appended memo");
    d.call(OP_APPEND);
    return d.error();
}

int putFirst(Db3Declaration& d) {
    if (d.withPointer(OP_GET_BY_POINTER, 1) != 0) return -1;
    d.setText(people::Name, 10, "RENAMED");
    d.setText(people::City, 10, "MOVED");
    d.setMemo(0, "another memo");
    d.call(OP_PUT);
    return d.error();
}

int deleteFirst(Db3Declaration& d) {
    if (d.withPointer(OP_GET_BY_POINTER, 1) != 0) return -1;
    d.call(OP_DELETE);
    return d.error();
}

// A write refused because another program holds one of the locks it needs writes nothing,
// and goes through once that lock is free.
TEST(Db3SharedRefusal, ARefusedWriteWritesNothing) {
    using namespace people;
    struct Write {
        const char* name;
        bool (*needs)(const std::string& lockedFile);
        int (*run)(Db3Declaration&);
    };
    const Write writes[] = {
        {"add", [](const std::string&) { return true; },
         [](Db3Declaration& d) { return add(d, "NEW", "LIMA", 4, "a new memo"); }},
        {"append", [](const std::string& f) { return !isIndex(f); }, appendOne},
        {"put", [](const std::string&) { return true; }, putFirst},
        {"delete", [](const std::string& f) { return !f.ends_with(".DBT"); }, deleteFirst},
    };
    // The record count, the memo file's header and each index's header page.
    const std::vector<std::tuple<std::string, uint64_t, uint64_t>> locks{
        {"T.DBF", 4, 4}, {"T.DBT", 0, 24}, {"BYNAME.NDX", 0, 512}, {"BYCITY.NDX", 0, 512}};
    for (const Write& write : writes)
        for (const auto& [lockedFile, offset, length] : locks) {
            const std::string where = std::string(write.name) + ", " + lockedFile + " locked";
            TempDir dir;
            auto d = declaration();
            ASSERT_EQ(d->create(), 0);
            ASSERT_EQ(d->open(), 0);
            ASSERT_EQ(add(*d, "ANNA", "ROME", 1, "first memo"), 0);
            ASSERT_EQ(add(*d, "BERT", "OSLO", 2, "second memo"), 0);
            const auto before = tableFiles();
            ASSERT_TRUE(before.contains(lockedFile)) << where;
            int result = 0;
            {
                OtherProgramsLock other(lockedFile, offset, length);
                ASSERT_TRUE(other.held()) << where;
                result = write.run(*d);
                if (write.needs(lockedFile)) {
                    EXPECT_EQ(result, 32) << where;
                    EXPECT_EQ(changedFiles(before, tableFiles()), "") << where;
                }
            }
            if (result != 0) {
                EXPECT_EQ(write.run(*d), 0) << where << ", then free";
            }
        }
}

} // namespace
} // namespace qz::test
