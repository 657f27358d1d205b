/*
 * Keeps the engine context for the length of a scope and hands tests whole files as bytes and
 * single fields as values. The field readers report a failed read themselves, and the calling test
 * runs on.
 */
#pragma once
#include "drivers/dbase3/DbfTable.h"
#include "drivers/dbase3/EngineContext.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qz::test {

// The engine context of this process for one test.
struct EngineSession {
    EngineSession() { xb::acquireContext(); }
    ~EngineSession() { xb::releaseContext(); }
    // A copy would release the same context a second time.
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;
};

inline std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// One byte beyond the field's length is read and then dropped: a field of length 10 goes through
// 11 bytes and comes back as 10 characters.
inline std::string fieldText(int handle, int field) {
    const xb::DbfTable* t = xb::dbfTable(handle);
    std::string text(t->fields.at(size_t(field)).length + 1u, '\0');
    EXPECT_EQ(xb::dbfFieldGetText(handle, field, text.data()), 0);
    text.pop_back();
    return text;
}

inline double fieldNumber(int handle, int field) {
    double value = -1;
    EXPECT_EQ(xb::dbfFieldGet(handle, field, &value), 0);
    return value;
}

} // namespace qz::test
