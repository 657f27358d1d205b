/*
 * Turns option texts into changes of a Db3File. applyOption upper-cases the text, finds its
 * keyword in kOptions and calls the handler with whatever follows '='. Declarations reach it
 * through applyOptionText, which splits the text and drops replies and errors; sent commands reach
 * it through sendOption, which passes both back.
 */
#include "drivers/dbase3/Db3Options.h"

#include "drivers/dbase3/Db3Import.h"
#include "drivers/dbase3/Db3Report.h"
#include "drivers/dbase3/DbfTable.h"
#include "platform/core/Operations.h"
#include "platform/core/Text.h"

#include <charconv>

namespace qz::db3 {
namespace {

constexpr std::string_view kImportCommand = "IMPORTFILE";

// The text after "KEYWORD=", or nothing when no '=' follows the keyword.
struct Setting {
    bool given = false;
    std::string_view value;
};

// "BUFFERS=20" gives the value "20", and "BUFFERS=" an empty value that still counts as given.
// "BUFFERS" alone is a query.
Setting settingOf(std::string_view text, std::string_view keyword) {
    if (text.size() <= keyword.size() || text[keyword.size()] != '=') return {};
    return {true, text.substr(keyword.size() + 1)};
}

const char* onOff(bool on) {
    return on ? "ON" : "OFF";
}

// The reply is taken before the change, so a caller that sets a switch learns its previous state.
// Only a value starting with OFF clears the bit; "ON", "1" and an empty value all set it.
int switchBit(Db3File& file, uint16_t bit, const Setting& setting, std::string& reply) {
    reply = onOff(file.has(bit));
    if (setting.given) file.set(bit, upper(setting.value.substr(0, 3)) != "OFF");
    return err::None;
}

int buffers(Db3File& file, const Setting& setting, std::string& reply) {
    reply = std::to_string(file.buffers);
    if (!setting.given) return err::None;
    uint16_t count = 0;
    const auto* end = setting.value.data() + setting.value.size();
    // A value that doesn't start with a number, or is above 65535, leaves the count as it was
    // without an error; "20K" gives 20.
    if (std::from_chars(setting.value.data(), end, count).ec == std::errc()) file.buffers = count;
    return err::None;
}

// Answers only with a current record and IGNORESTATUS on. The first byte of a DBF record is its
// status, '*' meaning deleted.
int deleted(Db3File& file, const Setting&, std::string& reply) {
    if (!(file.frame.state & frame::ST_CURRENT) || !file.has(opt::IgnoreStatus))
        return err::NoRecord;
    const xb::DbfTable* table = xb::dbfTable(file.table);
    reply = onOff(table && !table->record.empty() && table->record[0] == '*');
    return err::None;
}

int extErrors(Db3File& file, const Setting& setting, std::string& reply) {
    return switchBit(file, opt::ExtErrors, setting, reply);
}

int ignoreStatus(Db3File& file, const Setting& setting, std::string& reply) {
    // Only a change is refused on a table opened shared; a query still gets its answer.
    if (setting.given && (file.openFlags & xb::openflag::Shared)) return err::ExclusiveRequired;
    return switchBit(file, opt::IgnoreStatus, setting, reply);
}

int omnis(Db3File& file, const Setting&, std::string&) {
    file.dialect = xb::PaddedDialect;
    return err::None;
}

// Recalls records from 1 up to the count and stops at the first failure, leaving the earlier ones
// recalled.
int recover(Db3File& file, const Setting&, std::string&) {
    if (file.table < 0) return err::None;
    uint32_t count = 0;
    if (const xb::Result r = xb::dbfRecordCount(file.table, count); xb::failed(r)) return r;
    for (uint32_t r = 1; r <= count; ++r)
        if (const xb::Result e = xb::dbfRecall(file.table, r); xb::failed(e)) return e;
    return err::None;
}

struct Option {
    std::string_view keyword;
    int (*apply)(Db3File& file, const Setting& setting, std::string& reply);
};

// Matched by first letter, then by the whole keyword as a prefix of the option text.
constexpr Option kOptions[] = {
    {"BUFFERS", &buffers},           {"DELETED", &deleted}, {"EXTERRORS", &extErrors},
    {"IGNORESTATUS", &ignoreStatus}, {"OMNIS", &omnis},     {"RECOVER", &recover},
};

} // namespace

bool applyOption(Db3File& file, std::string_view text, int& error, std::string& reply) {
    const std::string option = upper(text);
    if (option.empty()) return false;
    for (const Option& o : kOptions) {
        if (o.keyword[0] != option[0]) continue;
        // No two keywords share a first letter, so a mismatch here ends the search.
        if (!option.starts_with(o.keyword)) return false;
        const Setting setting = settingOf(option, o.keyword);
        error = o.apply(file, setting, reply);
        return true;
    }
    return false;
}

// Quotes are dropped, and a '/' between them stays in the option. "BUFFERS=8/OMNIS" is applied as
// two options, the second by the flush after the loop, as no '/' ends it.
void applyOptionText(Db3File& file, std::string_view text) {
    std::string option;
    bool quoted = false;
    auto flush = [&] {
        int error = err::None;
        std::string reply;
        applyOption(file, option, error, reply);
        option.clear();
    };
    for (const char c : text) {
        if (c == '"')
            quoted = !quoted;
        else if (c == '/' && !quoted)
            flush();
        else
            option += c;
    }
    flush();
}

bool sendOption(frame::Call& call, int& error) {
    Db3File& file = call.record<Db3File>();
    // Compared as sent, so unlike the options this command must be in upper case.
    if (call.operand == kImportCommand) {
        error = importFile(call);
        return true;
    }
    if (!applyOption(file, call.operand, error, call.text)) return false;
    error = report(call, file, error);
    return true;
}

} // namespace qz::db3
