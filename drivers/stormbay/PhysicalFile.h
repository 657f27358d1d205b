#pragma once
#include "drivers/stormbay/Cipher.h"
#include "drivers/stormbay/FileHeader.h"
#include "drivers/stormbay/Page.h"
#include "drivers/stormbay/PageTable.h"
#include "drivers/stormbay/SlotImages.h"
#include "platform/core/FileIo.h"
#include "platform/core/Result.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qz::sby {

// One open Stormbay DOS file, shared by all tables stored in it: the handle with its sticky
// write error and cipher, the header, and the page cache.
//
// The cache keeps changed pages until the commit writes them and clean pages in use order,
// the least recently used leaving first once the clean ones take more than the budget in
// bytes (at least MinCleanPages stay); lookups are hashed, so they cost the same however
// many pages a large transaction has changed. Once the changed pages held in memory take more
// of their own budget than the held images leave (at least their share of it), SpillChanged
// serializes the least recently used of them and keeps only their place in the changed list
// and their image. The images, several times smaller than the records, are held in memory
// within the rest of the budget; beyond
// it, the oldest go to a spill file of this process (unlinked at once, enciphered like the
// file). LoadPage decodes them back from memory or the spill file. Nothing of a spilled page
// reaches the DOS file before the commit writes it as it writes any changed page. Pages live as
// long as they are cached: a reference returned by LoadPage stays valid until the page is dropped,
// which for a clean page can happen at the next LoadPage. Set useCount (or attach a cursor) to keep
// a page across further loads; the drop handler is told before any page is dropped.
//
// The layers above: the tree reads and changes pages (LoadPage, NewPage, MarkChanged, the
// records of SbyPage); the commit places changed pages (SlotAllocator.h), notes the logical
// length, writes pages and the header and flushes through handle(); the lock layer takes its
// reader or writer lock before RefreshHeader and calls invalidateHeader at each operation's
// end. Every I/O goes through qz::fileIo().
class SbyPhysicalFile {
public:
    // Mode bits besides the DOS access and sharing byte.
    static constexpr uint16_t CreateWhenMissing = 0x100;
    static constexpr uint16_t TruncateAfterOpen = 0x200;
    static constexpr int InvalidFile = 36;
    static constexpr size_t DefaultCleanBudget = size_t{64} << 20;
    static constexpr size_t MinCleanPages = 20;
    // The share of the clean budget that the stored images of probed leaves may take. They
    // never take the room of the clean branches; what is left is the decoded leaves', which
    // exact lookups read in their stored form once the cache is full. A larger share pushes
    // out the decoded leaves that random lookups come back to, which an image would make them
    // expand again at every visit.
    static constexpr size_t ProbedImagesPercent = 75;
    static constexpr size_t DefaultChangedBudget = size_t{40} << 20;
    // The share of the changed budget that holds the images of spilled pages. An image is
    // usually several times smaller than its decoded page, so this share holds most of the
    // pages; the rest keeps the branches and the leaves in use decoded, as does the part of
    // this share no image takes yet.
    static constexpr size_t HeldImagesPercent = 70;
    static constexpr size_t FullMargin = size_t{64} << 10;

    // Opens (or with CreateWhenMissing creates) the DOS file and reads its header. A
    // non-empty owner text enciphers the file. 0, a DOS error, or InvalidFile (the handle is
    // then closed).
    static Result OpenPhysical(const std::string& name, std::string_view owner, uint16_t mode,
                               std::unique_ptr<SbyPhysicalFile>& out);
    // Drops the cache without writing and closes the handle (a close error is internal).
    ~SbyPhysicalFile();
    SbyPhysicalFile(const SbyPhysicalFile&) = delete;
    SbyPhysicalFile& operator=(const SbyPhysicalFile&) = delete;

    // --- the handle --------------------------------------------------------------------
    const std::string& name() const { return name_; }
    FileId handle() const { return handle_; }
    bool shared() const { return shared_; }
    bool denyWrite() const { return denyWrite_; }
    bool readOnlyMode() const { return readOnlyMode_; }
    void setReadOnlyMode(bool on) { readOnlyMode_ = on; }
    bool dirty() const { return dirty_; }
    void setDirty(bool on) { dirty_ = on; }

    // count must be a multiple of 64. Deciphers after reading. False when the file cannot
    // deliver count bytes (then nothing counts as read); a DOS read error is internal.
    bool ReadBlock(uint64_t offset, size_t count, uint8_t* buffer);
    // count must be a multiple of 64. Enciphers before writing and returns the buffer to
    // plain text after. A DOS error is kept as the sticky error; once set, writes are skipped.
    void WriteBlock(uint64_t offset, size_t count, uint8_t* buffer);
    int stickyError() const { return stickyError_; }
    void clearStickyError() { stickyError_ = 0; }

    // --- the header --------------------------------------------------------------------
    // Reads the header unless it is current. A file shorter than 512 bytes is new and holds
    // nothing. When the change counter shows another commit, the cache is dropped first.
    // 0, or InvalidFile when the signature is wrong.
    Result RefreshHeader();
    // The same with a header the caller has just read from offset 0.
    void TakeHeader(const SbyHeader& disk);
    bool headerCurrent() const { return headerCurrent_; }
    bool headerValid() const { return headerValid_; }
    void invalidateHeader() { headerCurrent_ = false; }
    // Forgets the cached header, so the next RefreshHeader takes the one on disk whatever
    // its change counter (after dropping uncommitted changes).
    void forgetHeader() { headerCurrent_ = headerValid_ = false; }
    SbyHeader& header() { return header_; }
    const SbyHeader& header() const { return header_; }
    std::array<uint8_t, SbyHeader::Bytes> headerImage() const;
    // Writes the header at offset 0.
    void WriteHeader();
    // The header's logical length.
    uint64_t LogicalLength() const { return header_.LogicalLength(); }
    // Next table or record number, as its four stored bytes; write mode only.
    std::array<uint8_t, 4> NextIdentifier();

    // --- the page cache ----------------------------------------------------------------
    // The page at ref, from the cache or read from its slot (through the log map when a
    // logged copy exists). The uncached root of a file without pages is the first page of
    // a new tree: a leaf holding the empty record.
    // How a page read from the file joins the clean ones: as the most recently used, or, for
    // a leaf a walk only passes through, as the least recently used, so that a walk over more
    // than the budget does not push out what serves again. One in every PassingKeptEvery of
    // those joins as the most recent all the same, so that what a walk passes again and
    // again still finds its way into the cache.
    enum class Use { Again, Passing };
    static constexpr uint32_t PassingKeptEvery = 32;
    SbyPage& LoadPage(PageRef ref, Use use = Use::Again);
    // The child a branch names, one level below it. Every step down lowers the level, so a
    // link back to the root or to the page itself is damage (an internal error), never a walk
    // without end, and no walk goes deeper than the root's level.
    SbyPage& LoadChild(const SbyPage& branch, PageRef child, Use use = Use::Again);
    // The child at index of a branch for a walk going on forward (or back) from it, passing.
    // When it is an uncached leaf, the slots of the uncached leaves the walk comes to next
    // below that branch are read with its own in one read if they lie close together in the
    // file; those leaves are then taken from what was read until the file is written or
    // another commit shows, as the cached pages are. While the cache is full, such a leaf is
    // mostly not cached: the page returned is then valid until the next LoadPassing, and
    // passingLeaf tells it apart (a walk that stops on it loads the leaf to stay there).
    SbyPage& LoadPassing(const SbyPage& branch, size_t index, bool forward);
    bool passingLeaf(const SbyPage& page) const { return &page == &passingLeaf_; }
    // Whether the clean pages fill the budget, so that a page read now pushes another out.
    // Trimming leaves them up to one page below it, so a page's worth counts as full.
    bool cacheFull() const { return cleanHeld() + FullMargin >= cleanBudget_; }
    // Looks for the record with exactly key in the leaf at ref, which is not cached, in its
    // stored form: the leaf is not decoded whole. Its stored image is kept within the share of
    // the clean budget for probed leaves (the oldest leaving first), where a probe of it
    // finds it without reading the file again; the images go whenever the cached pages do
    // and at every write to the file. False when the leaf holds no such record.
    bool ProbeLeaf(PageRef ref, std::string_view key, SbyRecord& out);
    // Starts fetching into the processor's cache what ProbeLeaf of ref reads: the kept image,
    // unless the leaf is cached. Changes nothing.
    void PrefetchProbe(PageRef ref) const;
    // A new empty page with a temporary reference, already changed.
    SbyPage& NewPage(uint8_t level);
    void MarkChanged(SbyPage& page);
    // Builds the page's slot image from its records and keeps it until WritePage (internal
    // error when it breaks the format); a spilled page's image stays where it is. The image's
    // length in bytes.
    size_t SerializePage(SbyPage& page);
    enum class WriteMode {
        Log, // pages whose home lies below the commit's noted length go to the log's end
        Home
    };
    // Writes a changed page (serializing it first when it has no image). A page written at
    // its home is dropped from the cache.
    void WritePage(SbyPage& page, WriteMode mode);
    // Writes every changed page so, oldest change first: the same bytes at the same places in
    // the same order, those of pages that follow each other in the file in one write.
    void WriteChangedPages(WriteMode mode);
    // The logical length at the start of the commit, which decides what WritePage logs.
    void noteCommitLength() { commitLength_ = LogicalLength(); }
    // The same with the length of the last committed header, which the tree's freed slots
    // may already have lowered in the cached one.
    void noteCommitLength(uint64_t committedLength) { commitLength_ = committedLength; }
    uint64_t commitLength() const { return commitLength_; }
    // Home offset of a logged block -> its offset in the log.
    std::unordered_map<uint64_t, uint64_t>& logMap() { return logMap_; }

    SbyPage* findCached(PageRef ref) const;
    // What a page takes in memory (the object, its records' buffers and its image): what the
    // budgets count it with.
    static size_t bytesHeld(const SbyPage& page);
    // The key of the page's first record, for a spilled page (which stays spilled) as kept
    // or else read from its image; none for a page without records.
    std::optional<std::string> FirstKey(const SbyPage& page);
    // Moves a cached page to another reference (MovePage does this and fixes its parent).
    void rehash(SbyPage& page, PageRef to);
    void DropPage(SbyPage& page);
    // Drops every cached page, changed ones too, and the log map.
    void dropCache();
    // The changed pages, oldest change first.
    std::vector<SbyPage*> changedPages() const;
    size_t changedCount() const { return changedCount_; }
    size_t cleanCount() const { return cleanCount_; }
    size_t cleanBytes() const { return cleanBytes_; }
    size_t probedImageBytes() const { return probedImages_.bytes(); }
    void setCleanBudget(size_t bytes);
    // Spills changed pages while those in memory take more than the changed budget. Only
    // where no page is held by reference: a spilled page's object keeps its place in the
    // changed list but not its records.
    void SpillChanged();
    void setChangedBudget(size_t bytes) { changedBudget_ = bytes; }
    size_t changedBudget() const { return changedBudget_; }
    // What the tree's inserts kept back take of the changed budget, out of the held images'
    // share.
    void setDeferredBytes(size_t bytes) { deferredBytes_ = bytes; }
    size_t spilledCount() const { return spilledCount_; }
    PageRef newTemporaryRef();
    void setDropHandler(std::function<void(SbyPage&)> handler) { onDrop_ = std::move(handler); }

private:
    SbyPhysicalFile() = default;
    void trimCache();
    struct SlotPlace {
        uint64_t offset;
        size_t bytes;
    };
    // Where the slot of ref lies, through the log map; none for a ref outside every class.
    std::optional<SlotPlace> slotPlace(PageRef ref) const;
    void readNearSlots(const SbyPage& branch, size_t index, bool forward);
    bool inNearSlots(const SlotPlace& place) const;
    // What the clean budget counts: the clean pages and the probed leaves' images.
    size_t cleanHeld() const { return cleanBytes_ + probedImages_.bytes(); }
    // The most the probed leaves' images may take: the budget less the clean branches.
    size_t probedImageRoom() const {
        return cleanBudget_ - std::min(cleanBudget_, cleanBranchBytes_);
    }
    // The slot image of ref, through the log map; valid until the next read.
    std::span<const uint8_t> readSlot(PageRef ref);
    void decipher(uint8_t* buffer, size_t count) const;
    void readPage(SbyPage& page);
    void listUnlink(SbyPage& page);
    void listAppend(SbyPage*& head, SbyPage*& tail, SbyPage& page);
    void cleanAppend(SbyPage& page);
    void cleanAddPassing(SbyPage& page);
    void cleanUnlink(SbyPage& page);
    // The changed lists through residentPrev/residentNext, newest at the head.
    struct PageList {
        SbyPage* head = nullptr;
        SbyPage* tail = nullptr; // the oldest
    };
    static void linkFirst(PageList& list, SbyPage& page);
    static void unlinkFrom(PageList& list, SbyPage& page);
    void residentLink(SbyPage& page);
    void residentAdd(SbyPage& page); // a page that was not in the resident list
    void residentUnlink(SbyPage& page);
    void residentTouch(SbyPage& page);
    void recountResident();
    void decodeSlot(SbyPage& page, std::span<const uint8_t> slot, bool roomToGrow);
    // Takes the records' buffers (the list is left empty): the next pages read decode into
    // them instead of allocating their own.
    void keepSpare(SbyRecordList& records);
    bool readDeciphered(FileId file, uint64_t offset, size_t count, uint8_t* buffer);
    int writeEnciphered(FileId file, uint64_t offset, size_t count, uint8_t* buffer);
    // Serializes the page and keeps its image in the held list (unless the spill file holds
    // it as it is), leaving only its object.
    void spillOut(SbyPage& page);
    // Writes held images to the spill file until they fit their share: the oldest of pages
    // spilled once first, then the oldest of those that came back. When the spill file fails,
    // every held page is decoded back, so spilled pages lie in the file alone.
    void trimHeld();
    // Writes the images of the first of pages, those that take consecutive slots of the spill
    // file, in one write: how many. None when the spill file cannot be made or refuses it.
    size_t writeSpill(std::span<SbyPage* const> pages);
    void heldLink(SbyPage& page);
    void heldUnlink(SbyPage& page);
    void bringBack(SbyPage& page);
    // Where the first key of the page is kept while it is spilled (read only then), or
    // NoFirstKey when it is too long or the kept keys have no more room.
    uint32_t keepFirstKey(const SbyPage& page);
    std::string_view keptKey(uint32_t at) const;
    // The page's slot image, in a buffer kept between pages.
    std::span<const uint8_t> serialized(const SbyPage& page);
    void keepImage(SbyPage& page, std::span<const uint8_t> image);
    void dropImage(SbyPage& page);
    // The slot image a page keeps, or else a spilled page's from the spill file; valid until
    // the next read.
    std::span<uint8_t> imageOf(const SbyPage& page);
    // The same into slot, which has the image's length (slotBytesOf).
    void imageInto(const SbyPage& page, std::span<uint8_t> slot);
    // The bytes bytes at offset at of the spill file, read with those after them.
    const uint8_t* spilledAhead(uint64_t at, size_t bytes);
    static size_t slotBytesOf(const SbyPage& page);
    // Adds the page's image, as WritePage writes it, to the run of writes waiting, which is
    // written first when the image does not follow it in the file.
    void queueWrite(SbyPage& page, WriteMode mode);
    void writeQueued();
    void releaseSpillSlot(SbyPage& page);
    void closeSpill();

    std::string name_;
    FileId handle_ = NoFile;
    int stickyError_ = 0;
    std::optional<SbyCipher> cipher_;
    bool shared_ = false;
    bool denyWrite_ = false;
    bool readOnlyMode_ = true;
    bool dirty_ = false;
    bool headerCurrent_ = false;
    bool headerValid_ = false;
    SbyHeader header_;
    uint64_t commitLength_ = 0;
    std::unordered_map<uint64_t, uint64_t> logMap_;

    SbyPageTable pages_;
    std::vector<uint8_t> slotBuffer_;
    // File bytes from nearSlotStart_ as read (still enciphered) by readNearSlots.
    std::vector<uint8_t> nearSlots_;
    uint64_t nearSlotStart_ = 0;
    size_t nearSlotBytes_ = 0;
    std::vector<uint8_t> imageBuffer_; // what serialized returns
    // Images of pages written next to each other, from runOffset_ on, runBytes_ of them.
    std::vector<uint8_t> writeRun_;
    uint64_t runOffset_ = 0;
    size_t runBytes_ = 0;
    std::vector<uint8_t> probeBuffer_; // a probed leaf's expanded records
    SbySlotImages probedImages_;
    static constexpr size_t MaxSpareLists = 8;
    std::vector<SbyRecordList> spareLists_;
    // A leaf a walk passes while the cache is full, decoded outside the cache.
    SbyPage passingLeaf_;
    SbyPage* cleanHead_ = nullptr; // least recently used
    SbyPage* cleanTail_ = nullptr;
    SbyPage* changedHead_ = nullptr;
    SbyPage* changedTail_ = nullptr;
    size_t cleanCount_ = 0;
    size_t changedCount_ = 0;
    size_t cleanBytes_ = 0;
    size_t cleanBranchBytes_ = 0; // of the clean pages, those of branches
    size_t cleanBudget_ = DefaultCleanBudget;
    uint32_t passingCount_ = 0;
    size_t changedBudget_ = DefaultChangedBudget;
    // Changed pages whose records are in memory, leaves and branches apart: spilling takes
    // leaves first, and a walk over the leaves never passes the branches.
    PageList residentLeaves_;
    PageList residentBranches_;
    size_t residentChanged_ = 0;
    size_t residentBytes_ = 0;
    // Pages grow after they were counted: after as many pages joined the list as it holds,
    // the count is taken again.
    size_t linksToRecount_ = 0;
    size_t spilledCount_ = 0;
    // Spilled pages whose image is in memory, newest first: those spilled once and those that
    // came back before.
    PageList heldOnce_;
    PageList heldAgain_;
    size_t heldBytes_ = 0;
    size_t deferredBytes_ = 0;
    std::string firstKeys_; // each a length byte and the key, within a share of the budget
    FileId spillFile_ = NoFile;
    bool spillFailed_ = false; // the spill file refused a write: nothing more spills
    uint32_t spillEnd_ = 0;    // in units, as spill slots are
    std::array<std::vector<uint32_t>, ClassEntries> spillFree_; // free spill slots by units
    std::vector<SbyPage*> leavingHeld_; // the held images trimHeld writes out
    std::vector<uint8_t> spillRun_;     // the images writeSpill writes in one
    // While the commit writes pages, spill file bytes from aheadStart_ on as read.
    bool readingAhead_ = false;
    std::vector<uint8_t> spillAhead_;
    uint64_t aheadStart_ = 0;
    size_t aheadBytes_ = 0;
    PageRef temporaryCounter_ = 0;
    std::function<void(SbyPage&)> onDrop_;
};

} // namespace qz::sby
