/*
 * Gives the shared request and response words their storage, initially 0.
 */
#include "app/procedures/CallWords.h"

namespace qz::app {

int32_t CallRequest = 0;
int32_t CallResponse = 0;

} // namespace qz::app
