#pragma once
#include "platform/core/Declarations.h"

#include <cstdint>
#include <string>
#include <string_view>

// The run-time services that drivers call and the state the application reads after every
// file command. One instance per process: libqzrun_core is loaded once.
namespace qz::rt {

// --- error state -------------------------------------------------------------------------
// Posts a driver error code (err::*, or a DOS error number passed on unchanged).
void setError(int code);
// Posts error 90 with the driver's own code and text (the dBase III engine's errors).
void setDriverError(int driverCode, std::string_view driverText);
void clearError();
int errorCode();
int driverErrorCode();
// The text of the current error: the driver's own text for 90, else the run time's text.
std::string errorText();
// The run time's text for a code.
std::string_view errorTextFor(int code);
// The error-file variable: the declaration of the file whose operation posted the error.
FileDeclaration*& errorFile();

// --- string operands and results -----------------------------------------------------------
// The caller pushes the operand; the driver frame takes it before dispatch and releases it.
void pushOperand(std::string_view text);
// Takes the topmost operand; false when the stack is empty.
bool takeOperand(std::string& out);
// A driver hands its text result here; the caller takes it after the call.
void pushResult(std::string_view text);
std::string takeResult();

// --- services installed by the application and the window layer -----------------------------
struct Services {
    void (*notify)(FileDeclaration* file) = nullptr;
    void (*preOpen)(FileDeclaration* file) = nullptr;
    void (*postOpen)(FileDeclaration* file, uint16_t accessMode) = nullptr;
    void (*closed)(FileDeclaration* file) = nullptr;
    // Shows the message of a fatal error before the process ends; when it returns, fatal()
    // writes the message to stderr and aborts.
    void (*fatal)(const char* message) = nullptr;
};
Services& services();
[[noreturn]] void fatal(std::string_view message);

// --- clock ----------------------------------------------------------------------------------
// Hundredths of a second on a monotonic clock, for time-outs and timers.
uint64_t clockHundredths();
// Waits about the given hundredths of a second (used by timed retries).
void sleepHundredths(uint32_t hundredths);

} // namespace qz::rt
