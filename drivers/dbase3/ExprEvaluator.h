#pragma once
#include "drivers/dbase3/Expr.h"

#include <new>
#include <vector>

namespace qz::xb {

// Evaluate, also collecting the indexes of the fields the expression names, in order of first
// use, when referenced is given.
int evaluateNoting(const ExprTable& table, std::string_view expression, ExprValue& result,
                   std::vector<size_t>* referenced);

// Runs work, which returns an engine result; a failed allocation becomes MemoryAllocation.
template <class Work> int withoutThrowing(Work&& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return ExprResult::MemoryAllocation;
    }
}

} // namespace qz::xb
