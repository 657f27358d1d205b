/*
 * Keeps the state that runtime calls share in one process-wide State: the last error, the file it
 * concerns, a stack of text operands, one text result and the installed services. Setting an error
 * replaces the previous one whole, so driver details never outlast the error they came with.
 */
#include "platform/core/Runtime.h"

#include "platform/core/ErrorTexts.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

namespace qz::rt {
namespace {

struct State {
    int code = 0;
    int driverCode = 0;
    std::string driverText;
    FileDeclaration* file = nullptr;
    std::vector<std::string> operands;
    std::string result;
    Services services;
};

State& state() {
    static State s;
    return s;
}

} // namespace

void setError(int code) {
    State& s = state();
    s.code = code;
    s.driverCode = 0;
    s.driverText.clear();
}

void setDriverError(int driverCode, std::string_view driverText) {
    State& s = state();
    // Code 90 marks a driver error, and errorText then prefers the driver's own words. With an
    // empty driverText it falls back to the table text for 90.
    s.code = 90;
    s.driverCode = driverCode;
    s.driverText = driverText;
}

void clearError() {
    setError(0);
    // setError alone leaves the file in place.
    state().file = nullptr;
}

int errorCode() { return state().code; }
int driverErrorCode() { return state().driverCode; }

std::string errorText() {
    const State& s = state();
    if (s.code == 90 && !s.driverText.empty()) return s.driverText;
    return std::string(errorTextFor(s.code));
}

std::string_view errorTextFor(int code) { return runtimeErrorText(code); }

FileDeclaration*& errorFile() { return state().file; }

void pushOperand(std::string_view text) { state().operands.emplace_back(text); }

// Last in, first out: after pushing a and b, it gives b, then a, then false with out untouched.
bool takeOperand(std::string& out) {
    auto& ops = state().operands;
    if (ops.empty()) return false;
    out = std::move(ops.back());
    ops.pop_back();
    return true;
}

void pushResult(std::string_view text) { state().result = text; }

// Empties the slot, so a second take without a new pushResult gives an empty string.
std::string takeResult() { return std::exchange(state().result, std::string()); }

Services& services() { return state().services; }

void fatal(std::string_view message) {
    const std::string text(message);
    // The handler may choose not to return; if it does, the process still aborts.
    if (auto handler = state().services.fatal) handler(text.c_str());
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    std::abort();
}

uint64_t clockHundredths() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() / 10);
}

void sleepHundredths(uint32_t hundredths) {
    // The ull factor widens the product to 64 bits, so large uint32_t values do not wrap.
    std::this_thread::sleep_for(std::chrono::milliseconds(10ull * hundredths));
}

} // namespace qz::rt
