#pragma once
#include <cstdint>

// The two words through which a caller asks a browse or a form for an action (1 insert,
// 2 change, 3 delete, 4 select) and reads the outcome (1 completed, 2 cancelled).
namespace qz::app {

extern int32_t CallRequest;
extern int32_t CallResponse;

} // namespace qz::app
