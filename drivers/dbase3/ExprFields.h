#pragma once
#include "drivers/dbase3/Expr.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// Field references of the expression evaluator: finding a field by name, reading its value from
// a record image, and the sample record of KeyShape.
namespace qz::xb {

std::optional<size_t> findField(std::span<const ExprField> fields, std::string_view name);

// The field's value in the record; false when the field does not lie inside the record.
bool readField(const ExprField& field, std::span<const uint8_t> record, ExprValue& value);

// Whether KeyShape has a sample value for the field's type.
bool hasSample(const ExprField& field);

// A record image that holds every field's sample value (blanks where there is none).
std::vector<uint8_t> sampleRecord(std::span<const ExprField> fields);

} // namespace qz::xb
