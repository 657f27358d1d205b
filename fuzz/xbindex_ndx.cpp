// Opens arbitrary bytes as an index: walks it both ways, seeks keys taken from the input,
// checks the tree, then adds and removes entries in it.
#include "drivers/dbase3/EngineContext.h"
#include "drivers/dbase3/NdxIndex.h"
#include "fuzz/InputFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

using namespace qz::xb;

constexpr int MaxSteps = 2000;

const std::string& indexPath() {
    static const std::string path = qz::fuzz::scratchPath("ndx") + ".NDX";
    return path;
}

// A search key from 16 input bytes: a text for character indexes, a real for numeric ones.
KeyValue keyFrom(const NdxInfo& info, const uint8_t* bytes) {
    KeyValue key;
    key.type = info.numeric ? 'N' : 'C';
    std::memcpy(&key.number, bytes, sizeof key.number);
    if (key.number != key.number) key.number = 0; // NaN has no order
    key.text.assign(reinterpret_cast<const char*>(bytes), 16);
    return key;
}

void walk(int h, Result (*start)(int, uint32_t&), Result (*step)(int, uint32_t&)) {
    uint32_t r = 0;
    NdxEntry entry;
    for (int i = 0; i < MaxSteps && start(h, r) == 0; ++i) {
        static_cast<void>(ndxCurrent(h, entry));
        if (step(h, r) != 0) break;
    }
}

void exercise(const uint8_t* data, size_t size, uint16_t flags) {
    int h = -1;
    if (failed(ndxOpen(indexPath(), flags, h))) return;
    NdxInfo info;
    static_cast<void>(ndxInfo(h, info));
    walk(h, ndxFirst, ndxNext);
    walk(h, ndxLast, ndxPrevious);
    uint64_t entries = 0;
    const bool sound = ndxCheck(h, entries) == 0;
    uint8_t tail[16] = {};
    std::memcpy(tail, data + size - std::min<size_t>(size, 16), std::min<size_t>(size, 16));
    const KeyValue key = keyFrom(info, tail);
    for (SeekMode mode : {SeekMode::Key, SeekMode::KeyAndRecord}) {
        uint32_t r = 7;
        static_cast<void>(ndxSeek(h, mode, key, r));
        static_cast<void>(ndxNext(h, r));
        static_cast<void>(ndxPrevious(h, r));
    }
    if (!(flags & openflag::ReadOnly)) {
        // Changes stay bounded on any file; on a sound one they keep it sound.
        bool refused = false;
        for (uint32_t r = 1; r <= 40; ++r) refused |= failed(ndxAddKey(h, key, r));
        for (uint32_t r = 1; r <= 40; r += 2) refused |= failed(ndxRemoveKey(h, key, r));
        if (sound && !refused && ndxCheck(h, entries) != 0) __builtin_trap();
    }
    static_cast<void>(ndxClose(h));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        qz::xb::acquireContext();
        return true;
    }();
    (void)ready;
    qz::fuzz::writeInputFile(indexPath(), data, size);
    exercise(data, size, openflag::ReadOnly);
    exercise(data, size, openflag::SingleRecord);
    qz::fuzz::writeInputFile(indexPath(), data, size);
    exercise(data, size, 0);
    std::remove(indexPath().c_str());
    return 0;
}
