/*
 * Turns the arguments into a CommandLine by looking up each one that starts with two dashes in a
 * table, from which the usage text is built as well. Names not in the table are tried as criteria
 * options of the reports and kept in order for later. Rules about combinations are checked after
 * the loop, so the order of the options does not matter to them. Each error goes through refuse.
 */
#include "app/shell/CommandLine.h"

#include "app/reports/CriteriaOptions.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace qz::app {

namespace {

struct OptionRow {
    std::string_view name;
    std::string_view argument; // empty: the option takes no argument
    std::string_view help;
    void (*apply)(CommandLine&, const char* argument);
};

// Adding a row is enough for both parsing and help. The batch close and the merge set the same
// process field, so the later of the two wins.
constexpr OptionRow kOptions[] = {
    {"--data", "DIR", "work on the data files in DIR (default: the current directory)",
     [](CommandLine& c, const char* dir) { c.dataFolder = dir; }},
    {"--from-menu", "", "started from the desktop menu: use the data folder chosen there",
     [](CommandLine& c, const char*) { c.fromMenu = true; }},
    {"--help", "", "print this list and end", [](CommandLine& c, const char*) { c.help = true; }},
    {"--batch-close", "", "mark every open work order with nothing due completed, then end",
     [](CommandLine& c, const char*) { c.process = "BTCHCLOSEWO"; }},
    {"--report", "NAME", "print the report NAME (such as RPTCUSTLIST) without windows; with --pdf",
     [](CommandLine& c, const char* name) { c.report = name; }},
    {"--pdf", "FILE", "the PDF file --report writes; criteria options may follow",
     [](CommandLine& c, const char* file) { c.pdf = file; }},
    {"--merge", "", "write MRG.DBF for a mail merge with the criteria given, then end",
     [](CommandLine& c, const char*) { c.process = "BTCHMERGE"; }},
};

// Returns the exit status so that the parser can print and leave in one statement.
int refuse(const std::string& what) {
    std::fprintf(stderr, "joblynx: %s\n%s", what.c_str(), commandLineUsage().c_str());
    return 2;
}

} // namespace

int parseCommandLine(int argc, char** argv, CommandLine& out) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!arg.starts_with("--")) continue; // Qt's own options and their values
        const OptionRow* row = nullptr;
        for (const OptionRow& r : kOptions)
            if (r.name == arg) row = &r;
        if (!row && findCriterionOption(arg)) {
            if (i + 1 >= argc) return refuse(std::string(arg) + " needs a value");
            // The next argument is taken as the value whatever it looks like, even when it starts
            // with two dashes; the increment keeps the loop from reading it again as an option.
            out.criteria.emplace_back(std::string(arg), argv[++i]);
            continue;
        }
        if (!row) return refuse("unknown option " + std::string(arg));
        const char* value = "";
        if (!row->argument.empty()) {
            if (i + 1 >= argc)
                return refuse(std::string(arg) + " needs " + std::string(row->argument));
            value = argv[++i];
        }
        row->apply(out, value);
    }
    // The two sides differ when exactly one of the options is given. An empty value counts as not
    // given.
    if (out.report.empty() != out.pdf.empty()) return refuse("--report and --pdf go together");
    // For example, --name-start M alone is refused, since nothing would use it.
    if (!out.criteria.empty() && out.report.empty() && out.process != "BTCHMERGE")
        return refuse("criteria options need --report or --merge");
    return 0;
}

std::string commandLineUsage() {
    std::string text = "usage: joblynx [OPTION]...\n";
    for (const OptionRow& row : kOptions) {
        std::string left = "  " + std::string(row.name);
        if (!row.argument.empty()) left += " " + std::string(row.argument);
        // Pads the left column to 18 characters but leaves at least two blanks: "  --help" grows
        // from 8 to 18, while an entry of 17 would become 19.
        left.resize(std::max<size_t>(left.size() + 2, 18), ' ');
        text += left + std::string(row.help) + "\n";
    }
    text += "criteria of --report and --merge (a range given a bound is switched on):\n";
    for (const CriterionOption& option : criterionOptions()) {
        std::string left = "  " + std::string(option.name) + " " + option.argument;
        left.resize(std::max<size_t>(left.size() + 2, 28), ' ');
        text += left + option.help + "\n";
    }
    return text;
}

} // namespace qz::app
