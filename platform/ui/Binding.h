#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What a control shows and edits: a field of a record buffer, a global or a local. Redisplay
// copies the variable into the control through the control's picture; accepting the control
// reads the typed text back through the same picture into the variable.
namespace qz::ui {

// The rows of a list control: a page the procedure keeps; rows and columns count from 0.
class ListSource {
public:
    virtual ~ListSource() = default;
    virtual int rowCount() const = 0;
    virtual std::string cell(int row, int column) const = 0; // Windows-1252
};

enum class VarType : uint8_t { Field, String, Long, Short, Byte, Real, List };

struct Binding {
    int control = 0;
    VarType type = VarType::Field;
    void* data = nullptr;
    size_t width = 0; // Field: bytes, blank-padded Windows-1252
};

inline Binding bindField(int control, uint8_t* field, size_t width) {
    return {control, VarType::Field, field, width};
}
template <size_t N> Binding bindField(int control, uint8_t (&field)[N]) {
    return bindField(control, field, N);
}
template <size_t N> Binding bindField(int control, char (&field)[N]) {
    return bindField(control, reinterpret_cast<uint8_t*>(field), N);
}
inline Binding bindString(int control, std::string& text) {
    return {control, VarType::String, &text, 0};
}
inline Binding bindLong(int control, int32_t& value) {
    return {control, VarType::Long, &value, 0};
}
inline Binding bindShort(int control, int16_t& value) {
    return {control, VarType::Short, &value, 0};
}
inline Binding bindByte(int control, uint8_t& value) {
    return {control, VarType::Byte, &value, 0};
}
inline Binding bindReal(int control, double& value) {
    return {control, VarType::Real, &value, 0};
}
inline Binding bindList(int control, ListSource& rows) {
    return {control, VarType::List, &rows, 0};
}

// The variable as text through the picture (empty picture: the plain value). Windows-1252.
std::string displayText(const Binding& binding, std::string_view picture);
// Stores what a person typed; 0, or the picture's read-back error.
int acceptText(const Binding& binding, std::string_view picture, std::string_view typed);
// Numeric variables (check boxes, options): the value as an integer, and storing one.
int64_t integerValue(const Binding& binding);
void setIntegerValue(const Binding& binding, int64_t value);

} // namespace qz::ui
