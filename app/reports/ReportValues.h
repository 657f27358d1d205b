#pragma once
#include "app/data/PackedValues.h"
#include "platform/ui/Binding.h"

#include <cstddef>
#include <cstdint>
#include <string>

// What a report item or an option window's control shows: record fields, criteria and a
// report's own display variables, whatever their type.
namespace qz::app {

template <size_t N> ui::Binding value(uint8_t (&field)[N]) {
    return ui::bindField(0, field);
}
inline ui::Binding value(Long& field) {
    return {0, ui::VarType::Long, field.bytes(), sizeof field};
}
inline ui::Binding value(Real& field) {
    return {0, ui::VarType::Real, field.bytes(), sizeof field};
}
inline ui::Binding value(uint8_t& flag) {
    return ui::bindByte(0, flag);
}
inline ui::Binding value(int32_t& number) {
    return ui::bindLong(0, number);
}
inline ui::Binding value(double& number) {
    return ui::bindReal(0, number);
}
inline ui::Binding value(std::string& text) {
    return ui::bindString(0, text);
}

// The same for control `control` of a window.
template <class T> ui::Binding bound(int control, T& variable) {
    ui::Binding b = value(variable);
    b.control = control;
    return b;
}

} // namespace qz::app
