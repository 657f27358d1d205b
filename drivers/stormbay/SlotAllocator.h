#pragma once
#include "drivers/stormbay/PhysicalFile.h"

// The slots of a file's pages. All slots of class i lie back to back in region i; regions
// lie in ascending class order with free gaps between them and stay dense: every slot of
// a region holds a page. Moving a page changes no bytes on disk: the moved page is changed
// in the cache and the commit writes it at its new home.
namespace qz::sby {

// A slot of class cls (1 to 59): grows region cls downwards when the gap below it can be
// made, else upwards, moving neighbouring pages as needed.
PageRef AllocateSlot(SbyPhysicalFile& file, int cls);
// Frees the slot at ref: the region's last page moves into it and the region shrinks. The
// page that lived at ref, if still cached, is dropped. A temporary ref is only dropped.
void FreeSlot(SbyPhysicalFile& file, PageRef ref);
// Gives the page at from the reference to and fixes the one reference to it: the header's
// root, or the child reference of the branch record found by descending with the page's
// first key (that branch page is marked changed).
void MovePage(SbyPhysicalFile& file, PageRef from, PageRef to);
// Serializes a changed page and, when it needs another class (or has a temporary
// reference), moves it into a fresh slot of the class its image needs.
void PlacePage(SbyPhysicalFile& file, SbyPage& page);
// Places every page that is changed now, spilling changed pages beyond the budget between
// two. Pages changed while placing only moved, so they keep their class and WritePage
// serializes them.
void PlaceChangedPages(SbyPhysicalFile& file);
// Closes the gaps below the regions from class 2 up, so the logical length shrinks.
void CompactRegions(SbyPhysicalFile& file);

} // namespace qz::sby
