#pragma once
#include <filesystem>
#include <string>
#include <unistd.h>

namespace qz::test {

// A fresh folder for one test, removed afterwards. With enter set, the test runs inside it
// (data file names are relative to the current directory) and the old directory comes back.
class TempDir {
public:
    explicit TempDir(bool enter = true) {
        std::string pattern = (std::filesystem::temp_directory_path() / "qz-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
        if (enter && !path_.empty()) {
            previous_ = std::filesystem::current_path();
            std::filesystem::current_path(path_);
        }
    }
    ~TempDir() {
        std::error_code ec;
        if (!previous_.empty()) std::filesystem::current_path(previous_, ec);
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    std::filesystem::path previous_;
};

} // namespace qz::test
