/*
 * Moves values between a bound variable and the text of its control, branching on the binding's
 * type. displayText reads the variable and formats it; acceptText parses typed text and stores it
 * only once parsing has succeeded, so an error leaves the variable as it was. Both use the picture
 * if it is valid and a plain conversion otherwise. List bindings carry no value here: they show as
 * empty text and accept input without storing it.
 */
#include "platform/ui/Binding.h"

#include "platform/core/Picture.h"
#include "platform/core/Text.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace qz::ui {

namespace {

// Fifteen significant digits let 0.1 show as 0.1 and not as 0.10000000000000001.
std::string plainNumber(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

// Numbers are read and stored byte-wise: a record buffer's fields sit at any offset.
template <class T> T load(const void* data) {
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}
template <class T> void store(void* data, T value) {
    std::memcpy(data, &value, sizeof value);
}

double numberOf(const Binding& b) {
    switch (b.type) {
    case VarType::Long:
        return load<int32_t>(b.data);
    case VarType::Short:
        return load<int16_t>(b.data);
    case VarType::Byte:
        return load<uint8_t>(b.data);
    case VarType::Real:
        return load<double>(b.data);
    default:
        return 0;
    }
}

void storeNumber(const Binding& b, double value) {
    switch (b.type) {
    case VarType::Long:
        // llround rounds halves away from zero: 2.5 is stored as 3 and -2.5 as -3.
        store(b.data, int32_t(std::llround(value)));
        break;
    case VarType::Short:
        store(b.data, int16_t(std::llround(value)));
        break;
    case VarType::Byte:
        store(b.data, uint8_t(std::llround(value)));
        break;
    case VarType::Real:
        store(b.data, value);
        break;
    default:
        break;
    }
}

bool isText(const Binding& b) {
    return b.type == VarType::Field || b.type == VarType::String;
}

// Callers check isText first, because any type other than Field is read as a std::string.
std::string textOf(const Binding& b) {
    if (b.type == VarType::Field) return fieldText(static_cast<const uint8_t*>(b.data), b.width);
    return *static_cast<std::string*>(b.data);
}

void storeText(const Binding& b, std::string_view text) {
    if (b.type == VarType::Field)
        storeField(static_cast<uint8_t*>(b.data), b.width, text);
    else
        *static_cast<std::string*>(b.data) = std::string(text);
}

} // namespace

std::string displayText(const Binding& b, std::string_view pictureText) {
    if (b.type == VarType::List) return {};
    const Picture picture = Picture::fromText(pictureText);
    if (isText(b)) {
        const std::string text = textOf(b);
        return picture.valid() ? format(picture, text) : text;
    }
    const double value = numberOf(b);
    return picture.valid() ? format(picture, value) : plainNumber(value);
}

int acceptText(const Binding& b, std::string_view pictureText, std::string_view typed) {
    if (b.type == VarType::List) return kPictureOk;
    const Picture picture = Picture::fromText(pictureText);
    if (isText(b)) {
        if (!picture.valid()) {
            storeText(b, typed);
            return kPictureOk;
        }
        std::string value;
        if (int rc = parse(picture, typed, value)) return rc;
        // Pattern fields keep their display form.
        storeText(b, picture.kind == PictureKind::Pattern ? format(picture, value) : value);
        return kPictureOk;
    }
    double value = 0;
    if (picture.valid()) {
        if (int rc = parse(picture, typed, value)) return rc;
    } else {
        const std::string text(clip(typed));
        char* end = nullptr;
        value = text.empty() ? 0 : std::strtod(text.c_str(), &end);
        // strtod leaves end at the first character it could not use, so "12x" stops at the x and
        // is refused. Blank input never sets end and stores 0.
        if (end && *end) return kPictureNotNumber;
    }
    storeNumber(b, value);
    return kPictureOk;
}

int64_t integerValue(const Binding& b) {
    // Reading stops at the first character that does not belong to an integer: "12 A" gives 12, an
    // empty field 0.
    if (isText(b)) return std::atoll(textOf(b).c_str());
    return std::llround(numberOf(b));
}

void setIntegerValue(const Binding& b, int64_t value) {
    if (isText(b))
        storeText(b, std::to_string(value));
    else
        storeNumber(b, double(value));
}

} // namespace qz::ui
