#include "drivers/stormbay/PhysicalFile.h"

#include "drivers/stormbay/InternalError.h"
#include "drivers/stormbay/PageCodec.h"

#include <climits>

namespace qz::sby {
namespace {

constexpr uint16_t DosModeBits = 0xFF;
constexpr uint16_t SharingBits = 0x30;
constexpr uint16_t DenyWriteSharing = 0x20;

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

bool SbyPhysicalFile::ReadBlock(uint64_t offset, size_t count, uint8_t* buffer) {
    if (count % SbyCipher::UnitBytes != 0) internalError(check::ReadBlockSize);
    size_t got = 0;
    if (fileIo().read(handle_, offset, buffer, count, got) != 0) internalError(check::ReadFailed);
    if (got < count) return false;
    if (cipher_)
        for (size_t at = 0; at < count; at += SbyCipher::UnitBytes) cipher_->decipher(buffer + at);
    return true;
}

void SbyPhysicalFile::WriteBlock(uint64_t offset, size_t count, uint8_t* buffer) {
    if (count % SbyCipher::UnitBytes != 0) internalError(check::WriteBlockSize);
    if (stickyError_ != 0) return;
    if (cipher_)
        for (size_t at = 0; at < count; at += SbyCipher::UnitBytes) cipher_->encipher(buffer + at);
    const int rc = fileIo().write(handle_, offset, buffer, count);
    if (cipher_)
        for (size_t at = 0; at < count; at += SbyCipher::UnitBytes) cipher_->decipher(buffer + at);
    if (rc != 0) stickyError_ = rc;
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
    dirty_ = true;
    return header_.advanceIdentifier();
}

// --- cache ----------------------------------------------------------------------------------

SbyPage* SbyPhysicalFile::findCached(PageRef ref) const {
    const auto found = pages_.find(ref);
    return found == pages_.end() ? nullptr : found->second;
}

void SbyPhysicalFile::rehash(SbyPage& page, PageRef to) {
    pages_.erase(page.ref);
    page.ref = to;
    pages_[to] = &page;
}

void SbyPhysicalFile::listAppend(SbyPage*& head, SbyPage*& tail, SbyPage& page) {
    page.listPrev = tail;
    page.listNext = nullptr;
    (tail ? tail->listNext : head) = &page;
    tail = &page;
}

void SbyPhysicalFile::listUnlink(SbyPage& page) {
    SbyPage*& head = page.changed ? changedHead_ : cleanHead_;
    SbyPage*& tail = page.changed ? changedTail_ : cleanTail_;
    (page.listPrev ? page.listPrev->listNext : head) = page.listNext;
    (page.listNext ? page.listNext->listPrev : tail) = page.listPrev;
    page.listPrev = page.listNext = nullptr;
}

void SbyPhysicalFile::cleanAppend(SbyPage& page) {
    listAppend(cleanHead_, cleanTail_, page);
    page.cachedBytes = uint32_t(page.sizeEstimate + page.records.size() * sizeof(SbyRecord));
    cleanBytes_ += page.cachedBytes;
    ++cleanCount_;
}

void SbyPhysicalFile::cleanUnlink(SbyPage& page) {
    listUnlink(page);
    cleanBytes_ -= page.cachedBytes;
    --cleanCount_;
}

void SbyPhysicalFile::trimCache() {
    while (cleanBytes_ > cleanBudget_ && cleanCount_ > MinCleanPages) {
        // A pinned page is in use and stays; the least recently used unpinned one goes, so
        // a long-lived cursor never stops the cache from shrinking.
        SbyPage* oldest = cleanHead_;
        while (oldest && oldest->pinned()) oldest = oldest->listNext;
        if (!oldest) return;
        DropPage(*oldest);
    }
}

SbyPage& SbyPhysicalFile::LoadChild(const SbyPage& branch, PageRef child) {
    const int level = branch.level; // the branch may leave the cache while the child loads
    SbyPage& page = LoadPage(child);
    if (page.level + 1 != level) internalError(check::TreeLinksC);
    return page;
}

SbyPage& SbyPhysicalFile::LoadPage(PageRef ref) {
    trimCache();
    SbyPage* page = findCached(ref);
    if (!page) {
        page = new SbyPage;
        page->file = this;
        page->ref = ref;
        pages_[ref] = page;
        if (ref < 0) {
            page->records.emplace_back(); // the empty record that starts every tree
            page->sizeEstimate = estimateOf(page->records, 0);
        } else {
            readPage(*page);
        }
        cleanAppend(*page);
    } else if (!page->changed) {
        cleanUnlink(*page);
        cleanAppend(*page);
    }
    return *page;
}

std::span<const uint8_t> SbyPhysicalFile::readSlot(PageRef ref) {
    const int cls = header_.classOf(ref);
    if (cls == 0) internalError(check::SlotSizeMismatch);
    uint64_t offset = homeOffset(ref);
    if (const auto logged = logMap_.find(offset); logged != logMap_.end()) offset = logged->second;
    std::vector<uint8_t>& slot = slotBuffer_;
    slot.resize(size_t(cls) * UnitBytes);
    if (!ReadBlock(offset, slot.size(), slot.data())) internalError(check::SlotSizeMismatch);
    return slot;
}

void SbyPhysicalFile::readPage(SbyPage& page) {
    const std::span<const uint8_t> slot = readSlot(page.ref);
    PageContent content;
    if (!spareRecords_.empty()) {
        content.records = std::move(spareRecords_.back());
        spareRecords_.pop_back();
    }
    if (const int rc = parsePage(slot, content)) internalError(rc);
    page.records = std::move(content.records);
    page.level = content.level;
    page.sizeEstimate = content.sizeEstimate;
}

bool SbyPhysicalFile::ProbeLeaf(PageRef ref, std::string_view key, SbyRecord& out) {
    const std::span<const uint8_t> slot = readSlot(ref);
    if (slot.size() < PageHeaderBytes) internalError(check::SlotSizeMismatch);
    // What LoadChild would refuse: a leaf looked for below a branch must be a leaf.
    if (readPageFields(slot).level != 0) internalError(check::TreeLinksC);
    bool found = false;
    if (const int rc = probeLeaf(slot, key, out, found, probeBuffer_)) internalError(rc);
    return found;
}

SbyPage& SbyPhysicalFile::NewPage(uint8_t level) {
    auto* page = new SbyPage;
    page->file = this;
    page->ref = newTemporaryRef();
    page->level = level;
    page->changed = true;
    pages_[page->ref] = page;
    listAppend(changedHead_, changedTail_, *page);
    ++changedCount_;
    dirty_ = true;
    return *page;
}

void SbyPhysicalFile::MarkChanged(SbyPage& page) {
    dirty_ = true;
    if (page.changed) return;
    cleanUnlink(page);
    page.changed = true;
    listAppend(changedHead_, changedTail_, page);
    ++changedCount_;
}

void SbyPhysicalFile::SerializePage(SbyPage& page) {
    if (const int rc = serializePage(page.level, page.sizeEstimate, page.records, page.image))
        internalError(rc);
}

void SbyPhysicalFile::WritePage(SbyPage& page, WriteMode mode) {
    if (page.image.empty()) SerializePage(page);
    const uint64_t home = homeOffset(page.ref);
    writeHome(page.image, uint32_t(home));
    // Placing other pages may have moved this page's children since it was serialized.
    if (page.isBranch()) writeChildRefs(page.records, page.image);
    if (mode == WriteMode::Log && home < commitLength_) {
        WriteBlock(header_.logEnd, page.image.size(), page.image.data());
        header_.logEnd += uint32_t(page.image.size());
        return;
    }
    WriteBlock(home, page.image.size(), page.image.data());
    DropPage(page);
}

void SbyPhysicalFile::DropPage(SbyPage& page) {
    if (onDrop_) onDrop_(page);
    pages_.erase(page.ref);
    if (page.changed) {
        listUnlink(page);
        --changedCount_;
    } else {
        cleanUnlink(page);
    }
    // The next page read decodes into these records' buffers.
    if (spareRecords_.size() < MaxSpareRecords) spareRecords_.push_back(std::move(page.records));
    delete &page;
}

void SbyPhysicalFile::dropCache() {
    while (!pages_.empty()) DropPage(*pages_.begin()->second);
    logMap_.clear();
}

std::vector<SbyPage*> SbyPhysicalFile::changedPages() const {
    std::vector<SbyPage*> pages;
    pages.reserve(changedCount_);
    for (SbyPage* p = changedHead_; p; p = p->listNext) pages.push_back(p);
    return pages;
}

PageRef SbyPhysicalFile::newTemporaryRef() {
    // The root of a file without pages holds the reference -1 until it is placed.
    do {
        temporaryCounter_ = temporaryCounter_ == INT32_MIN ? -1 : temporaryCounter_ - 1;
    } while (temporaryCounter_ == header_.root || findCached(temporaryCounter_));
    return temporaryCounter_;
}

} // namespace qz::sby
