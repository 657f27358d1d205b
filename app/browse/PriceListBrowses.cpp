/*
 * Describes two browses as constant tables and runs each through the shared browse engine. One
 * column table feeds both the window and the page, so headings and row texts cannot drift apart. A
 * definition then ties window, page, files, locator and update form together by address, which is
 * why the tables stand above it and live as long as the program. The task functions only pass
 * their definition to runBrowse.
 */
#include "app/browse/PriceListBrowses.h"

#include "app/browse/BrowseDefinition.h"
#include "app/browse/BrowseEngine.h"
#include "app/data/Files.h"
#include "app/data/Records.h"

namespace qz::app {
namespace {

const Column kProcedureColumns[] = {
    textColumn("Code", 50, PRO.PROC),
    textColumn("Description", 200, PRO.DESCRIPTION),
};
FileDeclaration* const kProcedureFiles[] = {&ProcedureFile};
const BrowseWindow kProcedureWindow({.name = "BRWSPROC$BROWSEWINDOW",
                                     .title = "Browse Procedure Codes",
                                     .w = 247,
                                     .h = 140,
                                     .columns = kProcedureColumns});
// PRO.PROC is the sole component of PRO_PROCSORT, so the character the locator puts there is
// already a complete position in the key.
const BrowseDefinition kProcedureBrowse{
    .window = &kProcedureWindow,
    .placementSection = "BrwsProc",
    .page = {.file = &ProcedureFile, .key = &PRO_PROCSORT, .columns = kProcedureColumns},
    .files = kProcedureFiles,
    .locator = {LocatorDef::Kind::SingleCharacter, PRO.PROC, sizeof PRO.PROC, false},
    .updateForm = "UPDTPROC",
};

const Column kEmployeeColumns[] = {withoutSeparator(textColumn("Name", 80, EMP.NAME))};
FileDeclaration* const kEmployeeFiles[] = {&EmployeeFile};
const BrowseWindow kEmployeeWindow({.name = "BRWSEMPLOYEE$BROWSEWINDOW",
                                    .title = "Browse Employee's",
                                    .w = 247,
                                    .h = 140,
                                    .columns = kEmployeeColumns});
// No shape function is given, so the name positions exactly as typed.
const BrowseDefinition kEmployeeBrowse{
    .window = &kEmployeeWindow,
    .placementSection = "BrwsEmployee",
    .page = {.file = &EmployeeFile, .key = &EMP_BYNAME, .columns = kEmployeeColumns},
    .files = kEmployeeFiles,
    .locator = {LocatorDef::Kind::Incremental, EMP.NAME, sizeof EMP.NAME, false},
    .updateForm = "UPDTEMPLOYEE",
};

} // namespace

const ui::WindowResource& kProcedureBrowseWindow = kProcedureWindow.resource();
const ui::WindowResource& kEmployeeBrowseWindow = kEmployeeWindow.resource();

ui::Task<void> BRWSPROC() {
    return runBrowse(kProcedureBrowse);
}
ui::Task<void> BRWSEMPLOYEE() {
    return runBrowse(kEmployeeBrowse);
}

} // namespace qz::app
