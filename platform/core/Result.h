#pragma once

namespace qz {

// What an engine call answers: 0 for success, otherwise the engine's code. It reads and
// compares as the int it holds, but a call whose answer is dropped, and with it an error,
// does not compile.
class [[nodiscard]] Result {
public:
    constexpr Result(int code = 0) noexcept : code_(code) {}
    constexpr operator int() const noexcept { return code_; }

private:
    int code_;
};

} // namespace qz
