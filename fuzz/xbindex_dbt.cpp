// Opens arbitrary bytes as a memo file and reads every block it claims, in both read modes,
// then rewrites the first memo.
#include "drivers/dbase3/DbtMemo.h"
#include "drivers/dbase3/EngineContext.h"
#include "fuzz/InputFiles.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

using namespace qz::xb;

const std::string& memoPath() {
    static const std::string path = qz::fuzz::scratchPath("dbt") + ".DBT";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        acquireContext();
        return true;
    }();
    (void)ready;
    if (!qz::fuzz::writeInputFile(memoPath(), data, size)) return 0;
    int h = -1;
    if (!failed(dbtOpen(memoPath(), 0, h))) {
        const uint32_t blocks = select<DbtMemo>(h)->blockCount;
        std::string_view text;
        for (uint32_t b = 0; b <= blocks + 1 && b < 300; ++b) {
            static_cast<void>(dbtRead(h, b, MemoAsStored, text));
            static_cast<void>(dbtRead(h, b, MemoWithoutSoftBreaks, text));
        }
        uint32_t block = 1;
        const std::string memo(size % 1500 + 1, 'm');
        static_cast<void>(dbtWrite(h, MemoRewrite, memo, block));
        if (dbtRead(h, block, MemoAsStored, text) == 0 && text != memo) __builtin_trap();
        static_cast<void>(dbtClose(h));
    }
    std::remove(memoPath().c_str());
    return 0;
}
