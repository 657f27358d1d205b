#pragma once
#include <cstddef>
#include <cstdint>

// The dialogs a driver may ask for (choosing a file, picking one item of a list). The window
// layer installs real windows at start-up; without it every request answers "cancelled".
namespace qz::rt {

namespace filerequest {
inline constexpr uint8_t Several = 0x01;
inline constexpr uint8_t AskOwner = 0x02;
inline constexpr uint8_t AskOptions = 0x04;
} // namespace filerequest

struct FileRequest {
    uint8_t flags;
    const char* title;
    char* name; // in: initial text; out: the chosen path, NUL-terminated
    size_t nameSize;
    const char* defaultExtension;
    const char* filter; // description|pattern|description|pattern...
    char* owner;
    size_t ownerSize;
    char* options;
    size_t optionsSize;
};

struct PickRequest {
    const char* title;
    const char* prompt;
    char* result; // out: the chosen text without trailing blanks, empty when cancelled
    size_t resultSize;
    const char* items; // separated by '|'
};

struct DialogService {
    // 0, 37 cancelled, 8, 45 or 81.
    int (*chooseFile)(FileRequest& request) = nullptr;
    void (*pickItem)(PickRequest& request) = nullptr;
};

DialogService& dialogService();
int chooseFile(FileRequest& request);
void pickItem(PickRequest& request);

} // namespace qz::rt
