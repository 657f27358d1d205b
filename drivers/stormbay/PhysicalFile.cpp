#include "drivers/stormbay/PhysicalFile.h"

#include "drivers/stormbay/InternalError.h"
#include "drivers/stormbay/PageCodec.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace qz::sby {
namespace {

constexpr uint16_t DosModeBits = 0xFF;
constexpr uint16_t SharingBits = 0x30;
constexpr uint16_t DenyWriteSharing = 0x20;
// SpillChanged spills down to this share of the budget, so it does not spill on every call.
constexpr size_t SpillTargetPercent = 95;
constexpr size_t MinRecountLinks = 64;
// The first keys of spilled pages take at most this share of the changed budget, beside it
// as the page objects are, and each at most so many bytes.
constexpr size_t FirstKeysShare = 16;
constexpr size_t MaxFirstKeyBytes = 32;
// A walk reads the slots of the next leaves below a branch with the one it comes to in one
// read when they lie close together in the file: up to this many leaves within this many
// bytes, and no more bytes per leaf on average than copying costs about what a read's call
// does, so the bytes between slots are read only where that saves calls.
constexpr size_t NearSlotLeaves = 32;
constexpr size_t NearSlotBytes = size_t{32} << 10;
constexpr size_t NearSlotBytesPerLeaf = size_t{4} << 10;

std::string spillPath() {
    static std::atomic<unsigned> made{0};
    std::error_code ignored;
    const auto folder = std::filesystem::temp_directory_path(ignored);
    return (folder / ("stormbay-spill-" + std::to_string(getpid()) + "-" + std::to_string(made++)))
        .string();
}

} // namespace

Result SbyPhysicalFile::OpenPhysical(const std::string& name, std::string_view owner, uint16_t mode,
                                     std::unique_ptr<SbyPhysicalFile>& out) {
    std::unique_ptr<SbyPhysicalFile> file(new SbyPhysicalFile);
    file->name_ = name;
    if (const int rc = fileIo().open(name, mode & DosModeBits, mode & CreateWhenMissing,
                                     mode & TruncateAfterOpen, file->handle_))
        return rc;
    file->shared_ = (mode & SharingBits) == 0;
    file->denyWrite_ = (mode & SharingBits) == DenyWriteSharing;
    file->readOnlyMode_ = (mode & access::AccessMask) == access::Read;
    file->setCleanBudget(DefaultCleanBudget);
    const std::string_view text = owner.substr(0, owner.find('\0'));
    if (!text.empty()) file->cipher_.emplace(text);
    if (const int rc = file->RefreshHeader()) return rc; // the destructor closes the handle
    out = std::move(file);
    return 0;
}

SbyPhysicalFile::~SbyPhysicalFile() {
    dropCache();
    if (handle_ != NoFile && fileIo().close(handle_) != 0) internalError(check::CloseFailed);
}

// --- blocks ---------------------------------------------------------------------------------

bool SbyPhysicalFile::readDeciphered(FileId file, uint64_t offset, size_t count, uint8_t* buffer) {
    if (count % SbyCipher::UnitBytes != 0) internalError(check::ReadBlockSize);
    size_t got = 0;
    if (fileIo().read(file, offset, buffer, count, got) != 0) internalError(check::ReadFailed);
    if (got < count) return false;
    decipher(buffer, count);
    return true;
}

void SbyPhysicalFile::decipher(uint8_t* buffer, size_t count) const {
    if (cipher_)
        for (size_t at = 0; at < count; at += SbyCipher::UnitBytes) cipher_->decipher(buffer + at);
}

int SbyPhysicalFile::writeEnciphered(FileId file, uint64_t offset, size_t count, uint8_t* buffer) {
    if (count % SbyCipher::UnitBytes != 0) internalError(check::WriteBlockSize);
    if (cipher_)
        for (size_t at = 0; at < count; at += SbyCipher::UnitBytes) cipher_->encipher(buffer + at);
    const int rc = fileIo().write(file, offset, buffer, count);
    if (cipher_)
        for (size_t at = 0; at < count; at += SbyCipher::UnitBytes) cipher_->decipher(buffer + at);
    return rc;
}

bool SbyPhysicalFile::ReadBlock(uint64_t offset, size_t count, uint8_t* buffer) {
    return readDeciphered(handle_, offset, count, buffer);
}

void SbyPhysicalFile::WriteBlock(uint64_t offset, size_t count, uint8_t* buffer) {
    if (count % SbyCipher::UnitBytes != 0) internalError(check::WriteBlockSize);
    nearSlotBytes_ = 0;
    if (stickyError_ != 0) return;
    // A slot written, or a log that may now stand for one, is read again from the file.
    if (probedImages_.count() != 0) probedImages_.clear();
    if (const int rc = writeEnciphered(handle_, offset, count, buffer)) stickyError_ = rc;
}

// --- header ---------------------------------------------------------------------------------

Result SbyPhysicalFile::RefreshHeader() {
    if (headerCurrent_) return 0;
    std::array<uint8_t, SbyHeader::Bytes> image;
    SbyHeader disk;
    if (!ReadBlock(0, image.size(), image.data()))
        disk = SbyHeader::fresh();
    else if (!SbyHeader::decode(image, disk))
        return InvalidFile;
    TakeHeader(disk);
    return 0;
}

// With a cached counter of 7, a disk header showing 7 leaves header and pages alone, while 8
// replaces the header and empties the cache. After forgetHeader any counter is accepted.
void SbyPhysicalFile::TakeHeader(const SbyHeader& disk) {
    // Without another commit every cached page is still what the file holds.
    if (!headerValid_ || disk.changeCounter > header_.changeCounter) {
        dropCache();
        header_ = disk;
        headerValid_ = true;
    }
    headerCurrent_ = true;
}

std::array<uint8_t, SbyHeader::Bytes> SbyPhysicalFile::headerImage() const {
    std::array<uint8_t, SbyHeader::Bytes> image;
    header_.encode(image);
    return image;
}

void SbyPhysicalFile::WriteHeader() {
    auto image = headerImage();
    WriteBlock(0, image.size(), image.data());
}

std::array<uint8_t, 4> SbyPhysicalFile::NextIdentifier() {
    if (readOnlyMode_) internalError(check::IdentifierReadOnly);
    if (!headerValid_) internalError(check::IdentifierNoHeader);
    // The number is taken from the cached header only, so the file must count as dirty for the
    // advance to be written.
    dirty_ = true;
    return header_.advanceIdentifier();
}

// --- cache ----------------------------------------------------------------------------------

size_t SbyPhysicalFile::bytesHeld(const SbyPage& page) {
    return sizeof(SbyPage) + page.records.memoryBytes() + page.imageBytes;
}

SbyPage* SbyPhysicalFile::findCached(PageRef ref) const {
    return pages_.find(ref);
}

void SbyPhysicalFile::rehash(SbyPage& page, PageRef to) {
    pages_.erase(page.ref);
    page.ref = to;
    pages_.set(to, &page);
}

void SbyPhysicalFile::listAppend(SbyPage*& head, SbyPage*& tail, SbyPage& page) {
    page.listPrev = tail;
    page.listNext = nullptr;
    (tail ? tail->listNext : head) = &page;
    tail = &page;
}

// Picks the list by page.changed, so it must run before that flag is switched. The counters are
// left to the caller.
void SbyPhysicalFile::listUnlink(SbyPage& page) {
    SbyPage*& head = page.changed ? changedHead_ : cleanHead_;
    SbyPage*& tail = page.changed ? changedTail_ : cleanTail_;
    (page.listPrev ? page.listPrev->listNext : head) = page.listNext;
    (page.listNext ? page.listNext->listPrev : tail) = page.listPrev;
    page.listPrev = page.listNext = nullptr;
}

void SbyPhysicalFile::linkFirst(PageList& list, SbyPage& page) {
    page.residentPrev = nullptr;
    page.residentNext = list.head;
    (list.head ? list.head->residentPrev : list.tail) = &page;
    list.head = &page;
}

void SbyPhysicalFile::unlinkFrom(PageList& list, SbyPage& page) {
    (page.residentPrev ? page.residentPrev->residentNext : list.head) = page.residentNext;
    (page.residentNext ? page.residentNext->residentPrev : list.tail) = page.residentPrev;
    page.residentPrev = page.residentNext = nullptr;
}

void SbyPhysicalFile::residentLink(SbyPage& page) {
    page.residentBranch = page.isBranch();
    linkFirst(page.residentBranch ? residentBranches_ : residentLeaves_, page);
    page.counted = uint32_t(SbyPhysicalFile::bytesHeld(page));
    residentBytes_ += page.counted;
    ++residentChanged_;
}

void SbyPhysicalFile::residentAdd(SbyPage& page) {
    residentLink(page);
    if (linksToRecount_ > 0) --linksToRecount_;
}

void SbyPhysicalFile::residentUnlink(SbyPage& page) {
    unlinkFrom(page.residentBranch ? residentBranches_ : residentLeaves_, page);
    residentBytes_ -= std::min<size_t>(residentBytes_, page.counted);
    --residentChanged_;
}

void SbyPhysicalFile::residentTouch(SbyPage& page) {
    residentUnlink(page);
    residentLink(page);
}

void SbyPhysicalFile::recountResident() {
    residentBytes_ = 0;
    for (const PageList* list : {&residentLeaves_, &residentBranches_})
        for (SbyPage* p = list->head; p; p = p->residentNext) {
            p->counted = uint32_t(SbyPhysicalFile::bytesHeld(*p));
            residentBytes_ += p->counted;
        }
    linksToRecount_ = std::max(MinRecountLinks, residentChanged_);
}

void SbyPhysicalFile::cleanAppend(SbyPage& page) {
    listAppend(cleanHead_, cleanTail_, page);
    page.counted = uint32_t(SbyPhysicalFile::bytesHeld(page));
    cleanBytes_ += page.counted;
    if (page.isBranch()) cleanBranchBytes_ += page.counted;
    ++cleanCount_;
}

void SbyPhysicalFile::cleanAddPassing(SbyPage& page) {
    if (!cleanHead_ || ++passingCount_ % PassingKeptEvery == 0) {
        cleanAppend(page);
        return;
    }
    page.listPrev = nullptr;
    page.listNext = cleanHead_;
    cleanHead_->listPrev = &page;
    cleanHead_ = &page;
    page.counted = uint32_t(SbyPhysicalFile::bytesHeld(page));
    cleanBytes_ += page.counted;
    if (page.isBranch()) cleanBranchBytes_ += page.counted;
    ++cleanCount_;
}

void SbyPhysicalFile::cleanUnlink(SbyPage& page) {
    listUnlink(page);
    cleanBytes_ -= page.counted;
    if (page.isBranch()) cleanBranchBytes_ -= page.counted;
    --cleanCount_;
}

void SbyPhysicalFile::setCleanBudget(size_t bytes) {
    cleanBudget_ = bytes;
    probedImages_.setCapacity(bytes / 100 * ProbedImagesPercent);
}

void SbyPhysicalFile::trimCache() {
    if (cleanHeld() <= cleanBudget_) return;
    // Images never take the room of the branches: every descent passes through them. (Within
    // the budget they cannot.)
    probedImages_.shrinkTo(probedImageRoom());
    while (cleanHeld() > cleanBudget_ && cleanCount_ > MinCleanPages) {
        // A pinned page is in use and stays; the least recently used unpinned one goes, so
        // a long-lived cursor never stops the cache from shrinking.
        SbyPage* oldest = cleanHead_;
        while (oldest && oldest->pinned()) oldest = oldest->listNext;
        if (!oldest) return;
        DropPage(*oldest);
    }
}

SbyPage& SbyPhysicalFile::LoadChild(const SbyPage& branch, PageRef child, Use use) {
    const int level = branch.level; // the branch may leave the cache while the child loads
    SbyPage& page = LoadPage(child, use);
    if (page.level + 1 != level) internalError(check::TreeLinksC);
    return page;
}

SbyPage& SbyPhysicalFile::LoadPage(PageRef ref, Use use) {
    trimCache();
    SbyPage* page = findCached(ref);
    if (!page) {
        page = new SbyPage;
        page->file = this;
        page->ref = ref;
        pages_.set(ref, page);
        if (ref < 0) {
            page->records.push_back({}); // the empty record that starts every tree
            page->sizeEstimate = estimateOf(page->records, 0);
            cleanAppend(*page);
        } else {
            readPage(*page);
            if (use == Use::Passing && page->level == 0)
                cleanAddPassing(*page);
            else
                cleanAppend(*page);
        }
    } else if (page->spilled_) {
        bringBack(*page);
    } else if (page->changed) {
        residentTouch(*page);
    } else {
        cleanUnlink(*page);
        cleanAppend(*page);
    }
    return *page;
}

SbyPage& SbyPhysicalFile::LoadPassing(const SbyPage& branch, size_t index, bool forward) {
    const PageRef child = branch.records.child(index);
    if (branch.level != 1 || findCached(child)) return LoadChild(branch, child, Use::Passing);
    const auto place = slotPlace(child);
    if (place && !inNearSlots(*place)) readNearSlots(branch, index, forward);
    // Once the cache is full, a leaf passed once would push out the oldest page only to be
    // the next to leave itself: it is decoded outside the cache instead, into a page kept for
    // that, unless a walk still stands on that page. One in PassingKeptEvery joins the cache
    // as before.
    if (!cacheFull() || passingLeaf_.pinned() || (passingCount_ + 1) % PassingKeptEvery == 0)
        return LoadChild(branch, child, Use::Passing);
    ++passingCount_;
    passingLeaf_.file = this;
    passingLeaf_.ref = child;
    decodeSlot(passingLeaf_, readSlot(child), false);
    if (passingLeaf_.level != 0) internalError(check::TreeLinksC);
    return passingLeaf_;
}

bool SbyPhysicalFile::inNearSlots(const SlotPlace& place) const {
    return place.offset >= nearSlotStart_ &&
           place.offset + place.bytes <= nearSlotStart_ + nearSlotBytes_;
}

std::optional<SbyPhysicalFile::SlotPlace> SbyPhysicalFile::slotPlace(PageRef ref) const {
    const int cls = header_.classOf(ref);
    if (cls == 0) return std::nullopt;
    uint64_t offset = homeOffset(ref);
    if (const auto logged = logMap_.find(offset); logged != logMap_.end()) offset = logged->second;
    return SlotPlace{offset, size_t(cls) * UnitBytes};
}

void SbyPhysicalFile::readNearSlots(const SbyPage& branch, size_t index, bool forward) {
    uint64_t from = UINT64_MAX, to = 0;
    SlotPlace read{0, 0};
    size_t readLeaves = 0;
    // The uncached leaves the walk comes to next (a cached one is passed over: it is not read).
    for (size_t i = index, leaves = 0; i < branch.records.size() && leaves < NearSlotLeaves;
         i = forward ? i + 1 : i - 1) {
        const PageRef ref = branch.records.child(i);
        if (findCached(ref)) {
            if (!forward && i == 0) break;
            continue;
        }
        const auto place = slotPlace(ref);
        if (!place) break;
        from = std::min(from, place->offset);
        to = std::max(to, place->offset + place->bytes);
        if (to - from > NearSlotBytes) break;
        if (to - from <= ++leaves * NearSlotBytesPerLeaf) {
            read = {from, size_t(to - from)};
            readLeaves = leaves;
        }
        if (!forward && i == 0) break;
    }
    if (readLeaves < 2) return;
    // A short or failed read leaves each slot to its own read, which reports as before.
    nearSlots_.resize(read.bytes);
    size_t got = 0;
    nearSlotBytes_ = 0;
    if (fileIo().read(handle_, read.offset, nearSlots_.data(), read.bytes, got) != 0 ||
        got < read.bytes)
        return;
    nearSlotStart_ = read.offset;
    nearSlotBytes_ = read.bytes;
}

std::span<const uint8_t> SbyPhysicalFile::readSlot(PageRef ref) {
    const auto place = slotPlace(ref);
    if (!place) internalError(check::SlotSizeMismatch);
    const auto [offset, bytes] = *place;
    const bool near = inNearSlots(*place);
    // Plain bytes read with their neighbours serve where they lie; enciphered ones are
    // deciphered in a copy, as the span stays as it was read for the slots after it.
    if (near && !cipher_) return {nearSlots_.data() + (offset - nearSlotStart_), bytes};
    // The buffer only grows: the read fills what the slot needs.
    std::vector<uint8_t>& slot = slotBuffer_;
    if (slot.size() < bytes) slot.resize(bytes);
    if (near) {
        std::memcpy(slot.data(), nearSlots_.data() + (offset - nearSlotStart_), bytes);
        decipher(slot.data(), bytes);
    } else if (!ReadBlock(offset, bytes, slot.data())) {
        internalError(check::SlotSizeMismatch);
    }
    return {slot.data(), bytes};
}

void SbyPhysicalFile::readPage(SbyPage& page) {
    decodeSlot(page, readSlot(page.ref), false);
}

void SbyPhysicalFile::decodeSlot(SbyPage& page, std::span<const uint8_t> slot, bool roomToGrow) {
    PageContent content;
    // A page that kept its buffers (the passing leaf) decodes into them.
    if (page.records.memoryBytes() != 0) {
        content.records = std::move(page.records);
    } else if (!spareLists_.empty()) {
        content.records = std::move(spareLists_.back());
        spareLists_.pop_back();
    }
    if (const int rc = parsePage(slot, content, roomToGrow)) internalError(rc);
    page.records = std::move(content.records);
    page.level = content.level;
    page.sizeEstimate = content.sizeEstimate;
}

bool SbyPhysicalFile::ProbeLeaf(PageRef ref, std::string_view key, SbyRecord& out) {
    SbyKeptImage image = probedImages_.find(ref);
    if (image.bytes.empty()) {
        const std::span<const uint8_t> slot = readSlot(ref);
        if (slot.size() < PageHeaderBytes) internalError(check::SlotSizeMismatch);
        const PageFields fields = readPageFields(slot);
        // What LoadChild would refuse: a leaf looked for below a branch must be a leaf.
        if (fields.level != 0) internalError(check::TreeLinksC);
        // The padding is left out: it takes a sixth of a typical leaf's slot.
        probedImages_.add(ref, slot.first(std::min<size_t>(fields.storedSize, slot.size())),
                          slot.size(), probedImageRoom());
        image = {slot, slot.size()};
    }
    bool found = false;
    if (const int rc = probeLeaf(image.bytes, image.slotBytes, key, out, found, probeBuffer_))
        internalError(rc);
    return found;
}

void SbyPhysicalFile::PrefetchProbe(PageRef ref) const {
    if (findCached(ref)) return;
    constexpr size_t CacheLine = 64;
    const std::span<const uint8_t> image = probedImages_.find(ref).bytes;
    for (size_t at = 0; at < image.size(); at += CacheLine) __builtin_prefetch(image.data() + at);
}

SbyPage& SbyPhysicalFile::NewPage(uint8_t level) {
    auto* page = new SbyPage;
    page->file = this;
    page->ref = newTemporaryRef();
    page->level = level;
    page->changed = true;
    pages_.set(page->ref, page);
    listAppend(changedHead_, changedTail_, *page);
    ++changedCount_;
    residentAdd(*page);
    dirty_ = true;
    return *page;
}

void SbyPhysicalFile::MarkChanged(SbyPage& page) {
    dirty_ = true;
    if (page.changed) {
        // Moving a spilled page changes its reference only, never its image.
        if (!page.spilled_) {
            page.spillCurrent = false;
            residentTouch(page);
        }
        return;
    }
    cleanUnlink(page);
    page.changed = true;
    listAppend(changedHead_, changedTail_, page);
    ++changedCount_;
    residentAdd(page);
}

size_t SbyPhysicalFile::SerializePage(SbyPage& page) {
    if (page.spilled_) return size_t(page.spillUnits) * UnitBytes;
    keepImage(page, serialized(page));
    return roundToUnit(page.imageBytes);
}

std::span<const uint8_t> SbyPhysicalFile::serialized(const SbyPage& page) {
    if (const int rc = serializePage(page.level, page.sizeEstimate, page.records, imageBuffer_))
        internalError(rc);
    return imageBuffer_;
}

void SbyPhysicalFile::keepImage(SbyPage& page, std::span<const uint8_t> image) {
    // The padding is left out: it is the same for every image and rebuilt for each use.
    const uint16_t stored = readPageFields(image).storedSize;
    page.image = std::make_unique_for_overwrite<uint8_t[]>(stored);
    std::memcpy(page.image.get(), image.data(), stored);
    page.imageBytes = stored;
}

void SbyPhysicalFile::dropImage(SbyPage& page) {
    page.image.reset();
    page.imageBytes = 0;
}

size_t SbyPhysicalFile::slotBytesOf(const SbyPage& page) {
    return page.image ? roundToUnit(page.imageBytes) : size_t(page.spillUnits) * UnitBytes;
}

std::span<uint8_t> SbyPhysicalFile::imageOf(const SbyPage& page) {
    slotBuffer_.resize(slotBytesOf(page));
    imageInto(page, slotBuffer_);
    return slotBuffer_;
}

void SbyPhysicalFile::imageInto(const SbyPage& page, std::span<uint8_t> slot) {
    // A kept image is copied: WritePage writes the home offset and child references into
    // what it is given.
    if (page.image) {
        std::memcpy(slot.data(), page.image.get(), page.imageBytes);
        std::fill(slot.begin() + page.imageBytes, slot.end(), PaddingByte);
        return;
    }
    const uint64_t at = uint64_t(page.spillAt) * UnitBytes;
    if (readingAhead_) {
        std::memcpy(slot.data(), spilledAhead(at, slot.size()), slot.size());
        return;
    }
    // The spill file holds every byte it was given; anything else is a failed read.
    if (!readDeciphered(spillFile_, at, slot.size(), slot.data())) internalError(check::ReadFailed);
}

const uint8_t* SbyPhysicalFile::spilledAhead(uint64_t at, size_t bytes) {
    // Pages changed one after another mostly went to the spill file one after another.
    constexpr size_t AheadBytes = size_t{64} << 10;
    if (at < aheadStart_ || at + bytes > aheadStart_ + aheadBytes_) {
        const uint64_t end = uint64_t(spillEnd_) * UnitBytes;
        const size_t want = std::max(bytes, size_t(std::min<uint64_t>(AheadBytes, end - at)));
        spillAhead_.resize(want);
        size_t got = 0;
        // Slots past the last one written may not be in the file: the read may end short.
        if (fileIo().read(spillFile_, at, spillAhead_.data(), want, got) != 0 || got < bytes)
            internalError(check::ReadFailed);
        aheadStart_ = at;
        aheadBytes_ = got - got % UnitBytes;
        decipher(spillAhead_.data(), aheadBytes_);
    }
    return spillAhead_.data() + (at - aheadStart_);
}

void SbyPhysicalFile::WritePage(SbyPage& page, WriteMode mode) {
    queueWrite(page, mode);
    writeQueued();
}

void SbyPhysicalFile::WriteChangedPages(WriteMode mode) {
    // Nothing writes the spill file meanwhile, so what is read ahead of it stays current.
    readingAhead_ = true;
    for (SbyPage* next = changedHead_; next;) {
        SbyPage& page = *next;
        next = page.listNext; // a page written home leaves the list
        queueWrite(page, mode);
    }
    writeQueued();
    readingAhead_ = false;
    aheadBytes_ = 0;
    std::vector<uint8_t>().swap(writeRun_);
    std::vector<uint8_t>().swap(spillAhead_);
}

void SbyPhysicalFile::queueWrite(SbyPage& page, WriteMode mode) {
    // A run of writes takes about what one write's call costs in copying.
    constexpr size_t MaxRunBytes = size_t{256} << 10;
    if (!page.spilled_ && !page.image) SerializePage(page);
    const size_t bytes = slotBytesOf(page);
    const uint64_t home = homeOffset(page.ref);
    const bool logged = mode == WriteMode::Log && home < commitLength_;
    const uint64_t offset = logged ? header_.logEnd : home;
    if (runBytes_ != 0 && (offset != runOffset_ + runBytes_ || runBytes_ + bytes > MaxRunBytes))
        writeQueued();
    if (runBytes_ == 0) runOffset_ = offset;
    if (writeRun_.size() < runBytes_ + bytes) writeRun_.resize(runBytes_ + bytes);
    const std::span<uint8_t> image(writeRun_.data() + runBytes_, bytes);
    runBytes_ += bytes;
    imageInto(page, image);
    writeHome(image, uint32_t(home));
    // Placing other pages may have moved this page's children since it was serialized. A
    // spilled page's image is current: moving a child reads its parent back.
    if (page.isBranch()) writeChildRefs(page.records, image);
    if (logged)
        header_.logEnd += uint32_t(bytes);
    else
        DropPage(page); // its bytes are in the run
}

void SbyPhysicalFile::writeQueued() {
    if (runBytes_ == 0) return;
    WriteBlock(runOffset_, runBytes_, writeRun_.data());
    runBytes_ = 0;
}

void SbyPhysicalFile::DropPage(SbyPage& page) {
    if (onDrop_) onDrop_(page);
    pages_.erase(page.ref);
    releaseSpillSlot(page);
    if (page.changed) {
        listUnlink(page);
        --changedCount_;
        if (page.spilled_) {
            --spilledCount_;
            if (page.image) heldUnlink(page);
        } else {
            residentUnlink(page);
        }
        if (changedCount_ == 0) closeSpill();
    } else {
        cleanUnlink(page);
    }
    keepSpare(page.records);
    delete &page;
}

void SbyPhysicalFile::keepSpare(SbyRecordList& records) {
    if (spareLists_.size() < MaxSpareLists)
        spareLists_.push_back(std::move(records));
    else
        records.release();
}

void SbyPhysicalFile::dropCache() {
    for (SbyPage* page : pages_.all()) DropPage(*page);
    probedImages_.clear();
    logMap_.clear();
    nearSlotBytes_ = 0;
}

// --- spill ----------------------------------------------------------------------------------

void SbyPhysicalFile::SpillChanged() {
    if (spillFailed_) return;
    if (linksToRecount_ == 0) recountResident();
    // Decoded pages may use the room the held images leave, never less than their own share:
    // a transaction that fits the budget decoded spills nothing.
    const size_t taken = heldBytes_ + deferredBytes_;
    const size_t budget = std::max(changedBudget_ / 100 * (100 - HeldImagesPercent),
                                   changedBudget_ - std::min(changedBudget_, taken));
    if (residentBytes_ <= budget) return;
    const size_t target = budget / 100 * SpillTargetPercent;
    // The least recently used leave first; a page in use stays, and so does the root, which
    // every operation starts from. Branches go only when leaves alone do not make room: each
    // leads to many leaves, so a spilled branch would be read back by most descents.
    for (PageList* list : {&residentLeaves_, &residentBranches_}) {
        // One pass over the list as it is now: the pages moved during it lie beyond its end.
        SbyPage* const newest = list->head;
        for (SbyPage* p = list->tail; p && residentBytes_ > target;) {
            SbyPage* newer = p == newest ? nullptr : p->residentPrev;
            if (p->isBranch() != p->residentBranch)
                residentTouch(*p); // a root that grew a level joins the branches
            else if (!p->pinned() && !p->records.empty() && p->ref != header_.root)
                spillOut(*p);
            p = newer;
        }
    }
    trimHeld();
}

void SbyPhysicalFile::spillOut(SbyPage& page) {
    residentUnlink(page);
    if (page.spillCurrent) {
        dropImage(page);
    } else {
        const std::span<const uint8_t> image = serialized(page);
        const auto units = uint16_t(image.size() / UnitBytes);
        if (page.spillAt != SbyPage::NoSpillSlot && page.spillUnits != units)
            releaseSpillSlot(page);
        page.spillUnits = units;
        keepImage(page, image);
        heldLink(page);
    }
    page.firstKeyAt = keepFirstKey(page);
    keepSpare(page.records);
    page.spilled_ = true;
    ++spilledCount_;
}

void SbyPhysicalFile::trimHeld() {
    const size_t share = changedBudget_ / 100 * HeldImagesPercent;
    const size_t budget = share - std::min(share, deferredBytes_);
    std::vector<SbyPage*>& leaving = leavingHeld_;
    leaving.clear();
    while (heldBytes_ > budget) {
        // Most pages spilled once and not read since are never read again before the commit
        // (the leaves behind an append), so they go before those that came back.
        SbyPage& page = *(heldOnce_.tail ? heldOnce_ : heldAgain_).tail;
        heldUnlink(page);
        leaving.push_back(&page);
    }
    for (size_t done = 0; done < leaving.size();) {
        const size_t written = writeSpill(std::span(leaving).subspan(done));
        if (written == 0) {
            spillFailed_ = true;
            for (size_t i = done; i < leaving.size(); ++i) heldLink(*leaving[i]);
            for (PageList* list : {&heldOnce_, &heldAgain_})
                while (list->head) bringBack(*list->head);
            return;
        }
        for (SbyPage* page : std::span(leaving).subspan(done, written)) {
            dropImage(*page);
            page->spillCurrent = true;
        }
        done += written;
    }
}

size_t SbyPhysicalFile::writeSpill(std::span<SbyPage* const> pages) {
    // A run of images takes about what one write's call costs in copying.
    constexpr size_t MaxRunBytes = size_t{64} << 10;
    if (spillFile_ == NoFile) {
        const std::string path = spillPath();
        if (fileIo().open(path, access::ReadWrite | access::DenyAll, true, true, spillFile_) != 0) {
            spillFile_ = NoFile;
            return 0;
        }
        // Unlinked while open: a crash or a kill leaves nothing of it behind.
        static_cast<void>(fileIo().remove(path)); // a name left behind holds no data
    }
    uint64_t start = 0;
    size_t count = 0, bytes = 0;
    for (SbyPage* page : pages) {
        if (page->spillAt == SbyPage::NoSpillSlot) {
            std::vector<uint32_t>& free = spillFree_[page->spillUnits];
            if (free.empty()) {
                if (spillEnd_ > SbyPage::NoSpillSlot - page->spillUnits) break;
                page->spillAt = spillEnd_;
                spillEnd_ += page->spillUnits;
            } else {
                page->spillAt = free.back();
                free.pop_back();
            }
        }
        const uint64_t at = uint64_t(page->spillAt) * UnitBytes;
        const size_t slot = size_t(page->spillUnits) * UnitBytes;
        if (count == 0)
            start = at;
        else if (at != start + bytes || bytes + slot > MaxRunBytes)
            break;
        if (spillRun_.size() < bytes + slot) spillRun_.resize(bytes + slot);
        imageInto(*page, {spillRun_.data() + bytes, slot});
        bytes += slot;
        ++count;
    }
    if (count == 0) return 0;
    if (writeEnciphered(spillFile_, start, bytes, spillRun_.data()) != 0) {
        for (SbyPage* page : pages.first(count)) releaseSpillSlot(*page);
        return 0;
    }
    return count;
}

void SbyPhysicalFile::heldLink(SbyPage& page) {
    linkFirst(page.cameBack ? heldAgain_ : heldOnce_, page);
    page.counted = page.imageBytes;
    heldBytes_ += page.counted;
}

void SbyPhysicalFile::heldUnlink(SbyPage& page) {
    unlinkFrom(page.cameBack ? heldAgain_ : heldOnce_, page);
    heldBytes_ -= page.counted;
}

std::string_view SbyPhysicalFile::keptKey(uint32_t at) const {
    if (at >= firstKeys_.size()) return {};
    return std::string_view(firstKeys_).substr(at + 1, uint8_t(firstKeys_[at]));
}

uint32_t SbyPhysicalFile::keepFirstKey(const SbyPage& page) {
    // The commit finds the parent of each page it places by the page's first key: kept here,
    // a page in the spill file is not read for it. Most of those are leaves of short keys.
    if (page.records.empty()) return SbyPage::NoFirstKey;
    const std::string_view key = page.records.key(0);
    // A page spilled again mostly starts with the key it had: that place serves again.
    if (page.firstKeyAt != SbyPage::NoFirstKey && page.firstKeyAt < firstKeys_.size() &&
        keptKey(page.firstKeyAt) == key)
        return page.firstKeyAt;
    const size_t room = changedBudget_ / FirstKeysShare;
    if (key.size() > MaxFirstKeyBytes || firstKeys_.size() + 1 + key.size() > room)
        return SbyPage::NoFirstKey;
    if (firstKeys_.capacity() < room) firstKeys_.reserve(room); // never more than the room
    const auto at = uint32_t(firstKeys_.size());
    firstKeys_.push_back(char(key.size()));
    firstKeys_.append(key);
    return at;
}

std::optional<std::string> SbyPhysicalFile::FirstKey(const SbyPage& page) {
    if (!page.spilled_)
        return page.records.empty() ? std::nullopt
                                    : std::optional<std::string>(page.records.front().key());
    if (page.firstKeyAt != SbyPage::NoFirstKey) return std::string(keptKey(page.firstKeyAt));
    std::optional<std::string> key;
    if (const int rc = firstKeyOf(imageOf(page), key)) internalError(rc);
    return key;
}

void SbyPhysicalFile::bringBack(SbyPage& page) {
    // A changed page comes back to change again.
    decodeSlot(page, imageOf(page), true);
    if (page.image) {
        heldUnlink(page);
        dropImage(page);
    }
    page.cameBack = true;
    page.spilled_ = false;
    --spilledCount_;
    residentAdd(page);
}

void SbyPhysicalFile::releaseSpillSlot(SbyPage& page) {
    if (page.spillAt == SbyPage::NoSpillSlot) return;
    spillFree_[page.spillUnits].push_back(page.spillAt);
    page.spillAt = SbyPage::NoSpillSlot;
    page.spillCurrent = false;
}

void SbyPhysicalFile::closeSpill() {
    if (spillFile_ != NoFile)
        static_cast<void>(fileIo().close(spillFile_)); // its bytes are of no further use
    spillFile_ = NoFile;
    spillFailed_ = false;
    spillEnd_ = 0;
    for (auto& free : spillFree_) free.clear();
    std::vector<uint8_t>().swap(spillRun_);
    std::string().swap(firstKeys_); // with its buffer
    linksToRecount_ = 0;
}

// Returns a copy of the list, so a caller can go through it while WritePage drops pages one by
// one.
std::vector<SbyPage*> SbyPhysicalFile::changedPages() const {
    std::vector<SbyPage*> pages;
    pages.reserve(changedCount_);
    for (SbyPage* p = changedHead_; p; p = p->listNext) pages.push_back(p);
    return pages;
}

PageRef SbyPhysicalFile::newTemporaryRef() {
    // The root of a file without pages holds the reference -1 until it is placed.
    do {
        // Counts down from -1 and starts over there after INT32_MIN. If the root holds -1, the
        // first reference given out is -2.
        temporaryCounter_ = temporaryCounter_ == INT32_MIN ? -1 : temporaryCounter_ - 1;
    } while (temporaryCounter_ == header_.root || findCached(temporaryCounter_));
    return temporaryCounter_;
}

} // namespace qz::sby
