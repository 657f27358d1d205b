#pragma once

// Each procedure thread keeps its own record and memo buffers of the application's files: two
// windows over one file never see each other's reads, while a called procedure (a form called
// from a browse, a look-up) shares its caller's buffers and so receives the record it hands on.
namespace qz::app {

void giveEachThreadItsOwnRecords();

} // namespace qz::app
