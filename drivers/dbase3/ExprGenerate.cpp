/*
 * Produces the expression text for a declared key. A declaration with its own expression keeps
 * that text once the function names in it are known. Otherwise the component fields are joined
 * with '+', each wrapped in the conversion that the key type calls for. A component without a
 * conversion fails the whole key.
 */
#include "drivers/dbase3/Expr.h"
#include "drivers/dbase3/ExprEvaluator.h"
#include "drivers/dbase3/ExprFunctions.h"

#include "platform/core/Operations.h"

#include <cstring>
#include <optional>

namespace qz::xb {
namespace {

// How a field of one type becomes a key of another; pairs not listed have no conversion, and a
// field of the key's own type is written alone.
struct Conversion {
    char keyType;
    char fieldType;
    std::string_view function;
};

constexpr Conversion kConversions[] = {
    {'C', 'D', "DTOS("}, {'C', 'N', "STR("},   {'D', 'C', "CTOD("},
    {'N', 'C', "VAL("},  {'N', 'F', "FIXED("}, {'F', 'N', "FLOAT("},
};

char upperLetter(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// keyType 0: the field alone, whatever its type.
std::optional<std::string> componentText(const ExprField& field, char keyType) {
    // A name that fills the whole array has no terminator, hence the bounded length.
    const std::string name(field.name, strnlen(field.name, sizeof field.name));
    if (keyType == 0 || keyType == field.type) return name;
    for (const Conversion& conversion : kConversions) {
        if (conversion.keyType != keyType || conversion.fieldType != field.type) continue;
        std::string text(conversion.function);
        text += name;
        // STR( alone would write 10 characters and no decimals, so the field's own format is
        // passed: AMT with length 8 and 2 decimals gives "STR(AMT,8,2)".
        if (conversion.function == "STR(")
            text += "," + std::to_string(field.length) + "," + std::to_string(field.decimals);
        return text + ")";
    }
    return std::nullopt;
}

std::optional<std::string> generatedExpression(const KeyDeclaration& key, char keyType) {
    // Several components without a key type are joined as text, so a date D1 and a number QTY of
    // length 5 give "DTOS(D1)+STR(QTY,5,0)".
    if (keyType == 0 && key.components.size() > 1) keyType = 'C';
    std::string expression;
    for (const ExprField& field : key.components) {
        const auto text = componentText(field, keyType);
        if (!text) return std::nullopt;
        if (!expression.empty()) expression += '+';
        expression += *text;
    }
    if (expression.empty() || expression.size() > kMaxGeneratedExpression) return std::nullopt;
    return expression;
}

} // namespace

// Checks only the name before each '(' outside quotes, not arguments or syntax. Walking back over
// the whole name makes "MYSTR(" fail instead of matching "STR(". A '(' with no name before it is
// plain grouping and passes.
bool usesKnownFunctionsOnly(std::string_view expression) {
    bool quoted = false;
    for (size_t i = 0; i < expression.size(); ++i) {
        if (expression[i] == '"') quoted = !quoted;
        if (quoted || expression[i] != '(') continue;
        size_t start = i;
        while (start > 0 && isNameCharacter(expression[start - 1])) --start;
        if (start < i && !functionAt(expression.substr(start))) return false;
    }
    return true;
}

int KeyExpressionFor(const KeyDeclaration& key, GeneratedKey& generated) {
    const char keyType = upperLetter(key.declaredType);
    const int result = withoutThrowing([&] {
        if (!key.expression.empty()) {
            if (!usesKnownFunctionsOnly(key.expression)) return err::BadDynamicComponent;
            generated.expression = key.expression;
        } else {
            auto expression = generatedExpression(key, keyType);
            if (!expression) return err::BadDynamicComponent;
            generated.expression = std::move(*expression);
        }
        return 0;
    });
    // The evaluator's code for failed allocation is translated here; other failures pass through
    // unchanged.
    if (result != 0) return result == ExprResult::MemoryAllocation ? err::NoMemory : result;
    // Set for several components, or for one whose type differs from a given key type, even when
    // the declaration brought its own expression.
    generated.composed = key.components.size() > 1 || (key.components.size() == 1 && keyType != 0 &&
                                                       keyType != key.components[0].type);
    return 0;
}

} // namespace qz::xb
