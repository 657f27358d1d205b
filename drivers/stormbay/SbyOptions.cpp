#include "drivers/stormbay/Commit.h"
#include "drivers/stormbay/SbyHandlers.h"
#include "drivers/stormbay/Transaction.h"
#include "platform/core/Operations.h"
#include "platform/core/Text.h"

namespace qz::sby {
namespace {

constexpr std::string_view ImportCommand = "IMPORTFILE";
constexpr std::string_view ControlFileSetting = "SCF=";
constexpr std::string_view NextNameSetting = "PNM=";
constexpr std::string_view QuickScanSetting = "QUICKSCAN=";

// The text after the setting's name, when the operand contains it.
std::optional<std::string_view> settingValue(std::string_view operand, std::string_view setting) {
    const size_t at = operand.find(setting);
    if (at == std::string_view::npos) return std::nullopt;
    return operand.substr(at + setting.size());
}

int importOption(frame::Call& call) {
    return call.isOpen() ? int(err::NotOpen) : importFile(call);
}

int controlFileOption(frame::Call& call, std::string_view name) {
    transaction().setControlFile(name);
    call.text.clear();
    return 0;
}

int nextNameOption(frame::Call& call, std::string_view after) {
    call.text.clear();
    if (!call.isOpen()) return 0;
    SbyFileRecord& rec = fileRecord(call);
    if (const int rc = beginAccess(rec)) return rc;
    call.text = nextTableName(rec.file(), after);
    return 0;
}

// "on" lets sequential reads go ahead of the caller; anything else stops that. The reply
// stays the one for an unknown option, which the application ignores.
void quickScanOption(frame::Call& call, std::string_view value) {
    if (!call.file->driverFile) return;
    SbyFileRecord& rec = fileRecord(call);
    rec.quickScan = upper(value) == "ON";
    rec.readAhead.clear();
}

} // namespace

std::string nextTableName(SbyOpenFile& file, std::string_view after) {
    std::string key(1, char(kind::TableName));
    key += after;
    const auto found = file.tree->After(key);
    if (!found || found->key().empty() || uint8_t(found->key()[0]) != kind::TableName) return {};
    return std::string(found->key().substr(1));
}

// The Stormbay settings, asked after the commands every driver answers.
bool sendOption(frame::Call& call, int& error) {
    const std::string_view operand = call.operand;
    if (operand == ImportCommand) {
        error = importOption(call);
        return true;
    }
    if (const auto name = settingValue(operand, ControlFileSetting)) {
        error = controlFileOption(call, *name);
        return true;
    }
    if (const auto value = settingValue(operand, QuickScanSetting)) {
        quickScanOption(call, *value);
        return false;
    }
    if (const auto after = settingValue(operand, NextNameSetting)) {
        error = nextNameOption(call, *after);
        return true;
    }
    return false;
}

} // namespace qz::sby
