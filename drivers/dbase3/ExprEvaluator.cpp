/*
 * Evaluates a key expression straight from its text by recursive descent, without building a tree.
 * Evaluator moves one cursor, at_, through the text: expression reads operands and joins them with
 * combine, operand chooses between a function call and a plain token, and call goes back to
 * expression for its first argument. A false result at any level ends the whole evaluation.
 * evaluateNoting turns that into an engine code and can also collect the fields that were named.
 */
#include "drivers/dbase3/ExprEvaluator.h"

#include "drivers/dbase3/ExprFields.h"
#include "drivers/dbase3/ExprFunctions.h"
#include "drivers/dbase3/ExprNumbers.h"

#include <algorithm>
#include <array>

namespace qz::xb {
namespace {

// Deeper nesting than any stored expression can hold; it keeps hostile texts off the stack.
constexpr unsigned kMaxNesting = 100;
// Fits the longest field name. A quoted literal counts its two quotes as well, which leaves 8
// characters of text.
constexpr size_t kMaxToken = 10;
constexpr uint32_t kMaxNumberArgument = 65535;

enum class Effect { Concatenate, Arithmetic, Discard };

// How an operand joins the result so far; a pair that matches no rule is an error.
struct CombineRule {
    std::string_view operandTypes;
    char op;                      // 0: either operator
    std::string_view resultTypes; // empty: any result
    Effect effect;
};

// The first matching row decides. C + C joins the texts, C - C reaches the third row and keeps the
// left value unchanged, and N + C matches no row, so the evaluation fails.
constexpr CombineRule kCombineRules[] = {
    {"C", '+', "C", Effect::Concatenate},
    {"NF", 0, "NF", Effect::Arithmetic},
    {"C", '-', "", Effect::Discard},
    {"DLM", 0, "", Effect::Discard},
};

bool isOneOf(char c, std::string_view set) {
    return set.find(c) != std::string_view::npos;
}

bool combine(ExprValue& result, char op, const ExprValue& operand) {
    for (const CombineRule& rule : kCombineRules) {
        if (!isOneOf(operand.type, rule.operandTypes) || (rule.op != 0 && rule.op != op) ||
            (!rule.resultTypes.empty() && !isOneOf(result.type, rule.resultTypes)))
            continue;
        switch (rule.effect) {
        case Effect::Concatenate:
            result.text += operand.text;
            break;
        case Effect::Arithmetic:
            result.number =
                op == '+' ? result.number + operand.number : result.number - operand.number;
            break;
        case Effect::Discard:
            break;
        }
        return true;
    }
    return false;
}

bool isOperator(char c) {
    return c == '+' || c == '-';
}
bool endsToken(char c) {
    return c == ',' || c == ')' || isOperator(c);
}

class Evaluator {
public:
    Evaluator(const ExprTable& table, std::string_view text, std::vector<size_t>* referenced)
        : table_(table), text_(text), referenced_(referenced) {}

    // Text left over after a complete expression is an error, so a surplus ')' at the end fails.
    bool whole(ExprValue& result) { return expression(result, 0) && at_ == text_.size(); }

private:
    bool atEnd() const { return at_ >= text_.size(); }
    char current() const { return text_[at_]; }
    bool take(char c) {
        if (atEnd() || current() != c) return false;
        ++at_;
        return true;
    }

    bool expression(ExprValue& result, unsigned depth) {
        if (!atEnd() && isOperator(current())) ++at_;
        if (!operand(result, depth)) return false;
        ExprValue next;
        // Both operators have the same rank and apply from left to right: 10-3+2 goes from 10 to 7
        // to 9. The right operand is evaluated even when its rule discards it, so a bad one still
        // fails.
        while (!atEnd() && isOperator(current())) {
            const char op = text_[at_++];
            if (!operand(next, depth) || !combine(result, op, next)) return false;
        }
        return true;
    }

    bool operand(ExprValue& value, unsigned depth) {
        if (const ExprFunction* function = functionAt(text_.substr(at_))) {
            // call reads its first argument right where this leaves the cursor and takes no '('
            // itself, so the function's name must include the parenthesis.
            at_ += function->name.size();
            return call(*function, value, depth + 1);
        }
        return token(value);
    }

    bool call(const ExprFunction& function, ExprValue& value, unsigned depth) {
        // The top level has depth 0 and each call adds one, so 100 nested calls pass and the 101st
        // is refused before it recurses.
        if (depth > kMaxNesting || !expression(value, depth)) return false;
        if (!isOneOf(value.type, function.accepts)) return false;
        // There is room for two numbers: required plus optional must not exceed 2 for a function,
        // or the writes below run past the array.
        std::array<uint32_t, 2> numbers{};
        size_t count = 0;
        for (; count < function.required; ++count)
            if (!take(',') || !numberArgument(numbers[count])) return false;
        for (size_t i = 0; i < function.optional && take(','); ++i)
            if (!numberArgument(numbers[count++])) return false;
        if (!take(')')) return false;
        // The span covers just the numbers that were given, so its length tells apply whether an
        // optional one is present. The type changes afterwards, so apply still sees the argument's
        // own type.
        if (!function.apply(value, std::span(numbers.data(), count))) return false;
        value.type = function.result;
        return true;
    }

    // An unsigned decimal number ended by the next ',' or ')'.
    bool numberArgument(uint32_t& number) {
        const size_t end = text_.find_first_of(",)", at_);
        if (end == std::string_view::npos || end == at_) return false;
        number = 0;
        for (; at_ < end; ++at_) {
            if (current() < '0' || current() > '9') return false;
            number = number * 10 + static_cast<uint32_t>(current() - '0');
            // Checking after each digit keeps the sum from wrapping: it never exceeds 65535 * 10 +
            // 9, which fits 32 bits. 65536 is refused at its last digit.
            if (number > kMaxNumberArgument) return false;
        }
        return true;
    }

    bool token(ExprValue& value) {
        const size_t start = at_;
        while (!atEnd() && !endsToken(current())) ++at_;
        const std::string_view token = text_.substr(start, at_ - start);
        if (token.empty() || token.size() > kMaxToken) return false;
        // Fields are tried before numbers, so a field named with digits alone hides the number of
        // the same spelling.
        if (const auto field = findField(table_.fields, token)) {
            // The field is noted before it is read, so it stays in the list even if reading it
            // fails.
            if (referenced_ &&
                std::find(referenced_->begin(), referenced_->end(), *field) == referenced_->end())
                referenced_->push_back(*field);
            return readField(table_.fields[*field], table_.record, value);
        }
        value = ExprValue{};
        if (token.find_first_not_of("0123456789.") == std::string_view::npos) {
            value.type = 'N';
            value.number = readDecimal(token);
            return true;
        }
        const size_t open = token.find('"');
        const size_t close = open == std::string_view::npos ? open : token.find('"', open + 1);
        if (close == std::string_view::npos) return false;
        value.text = token.substr(open + 1, close - open - 1);
        return true;
    }

    const ExprTable& table_;
    std::string_view text_;
    std::vector<size_t>* referenced_;
    size_t at_ = 0;
};

} // namespace

size_t ExprValue::length() const {
    switch (type) {
    case 'N':
    case 'F':
        return 8;
    case 'L':
        return 1;
    case 'M':
        return 4;
    default:
        return text.size();
    }
}

int evaluateNoting(const ExprTable& table, std::string_view expression, ExprValue& result,
                   std::vector<size_t>* referenced) {
    const int outcome = withoutThrowing([&] {
        return Evaluator(table, expression, referenced).whole(result)
                   ? ExprResult::Ok
                   : ExprResult::BadKeyExpression;
    });
    // A failure partway leaves a partial value behind, such as the first half of a joined text;
    // callers get a blank one instead.
    if (outcome != ExprResult::Ok) result = ExprValue{};
    return outcome;
}

int Evaluate(const ExprTable& table, std::string_view expression, ExprValue& result) {
    return evaluateNoting(table, expression, result, nullptr);
}

} // namespace qz::xb
