#pragma once
#include "drivers/dbase3/Expr.h"

#include <cstdint>
#include <span>
#include <string_view>

// The functions of key expressions. A call is the name with its '(', one argument expression,
// then the function's number arguments (each after a ','), then ')'.
namespace qz::xb {

struct ExprFunction {
    std::string_view name;    // with its opening parenthesis
    std::string_view accepts; // type letters the argument may have
    char result;              // type letter of the result
    uint8_t required;         // number arguments that must follow the argument
    uint8_t optional;         // number arguments that may follow those
    // Turns the argument value into the result's value; false refuses the call.
    bool (*apply)(ExprValue& value, std::span<const uint32_t> numbers);
};

// The function whose name the text starts with, or null.
const ExprFunction* functionAt(std::string_view text);

} // namespace qz::xb
