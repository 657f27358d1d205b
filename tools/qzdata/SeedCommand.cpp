/*
 * Turns the command line into sizes, refuses a folder that already holds one of the data files,
 * and then fills the files from inside that folder. Procedures and employees go in first, one add
 * at a time; customers follow in transactions, each with its work orders, lines and
 * recommendations. The fill calls of one DemoData object alternate with adds on the global file
 * declarations. A failed add is reported where it happens and travels up as false, which becomes
 * exit code 1.
 */
#include "app/data/Files.h"
#include "app/data/OpenDataFile.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"
#include "tools/qzdata/Commands.h"
#include "tools/qzdata/DemoData.h"
#include "tools/qzdata/SbyFileAccess.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>

// `seed DIR`: writes the demo data set into DIR through the application's declarations and
// the run time's file commands, as the application itself would.
namespace qz::qzdata {
namespace {

using namespace qz::app;
namespace fs = std::filesystem;

struct SeedSizes {
    uint64_t customers = 500;
    uint64_t employees = 8;
    uint64_t orders = 2; // work orders per customer on average
    uint64_t seed = 1;
};

// Binds an option's text to the SeedSizes member it sets, so a new size needs only a member and a
// table row.
struct SizeOption {
    std::string_view name;
    uint64_t SeedSizes::*field;
    uint64_t maximum;
};

// The limits keep later arithmetic in range: 999999 customers with at most 40 orders each give
// 39999960 work orders, which fits the uint32_t counter.
constexpr SizeOption kOptions[] = {
    {"--customers", &SeedSizes::customers, 999999},
    {"--employees", &SeedSizes::employees, 1000},
    {"--orders", &SeedSizes::orders, 20},
    {"--seed", &SeedSizes::seed, UINT64_MAX},
};

// Customers written per transaction.
constexpr uint64_t kCustomersPerCommit = 250;

FileDeclaration* const kFiles[] = {&CustomerFile,   &EmployeeFile,           &WorkOrderFile,
                                   &WorkDetailFile, &WorkRecommendationFile, &ProcedureFile};
FileDeclaration* const kCustomerFiles[] = {&CustomerFile, &WorkOrderFile, &WorkDetailFile,
                                           &WorkRecommendationFile};
constexpr const char* kFileNames[] = {"CUSTOMER.SBY", "EMPLOYEE.SBY", "WORKORDR.SBY", "WRKORDR.SBY",
                                      "PROC.SBY"};

bool parseSizes(std::span<const std::string_view> args, SeedSizes& sizes) {
    // args[0] is the folder, so name and value pairs start at 1. A repeated option takes its last
    // value.
    for (size_t i = 1; i < args.size(); i += 2) {
        const SizeOption* option = nullptr;
        for (const SizeOption& o : kOptions)
            if (o.name == args[i]) option = &o;
        if (!option || i + 1 >= args.size()) return false;
        uint64_t value = 0;
        const auto [end, ec] =
            std::from_chars(args[i + 1].data(), args[i + 1].data() + args[i + 1].size(), value);
        // The whole text must be a number: "12x" stops before its end, "-1" does not parse as
        // unsigned, and a value beyond 64 bits sets ec.
        if (ec != std::errc() || end != args[i + 1].data() + args[i + 1].size() ||
            value > option->maximum)
            return false;
        sizes.*option->field = value;
    }
    // Zero customers or orders are accepted, but each work order is filled from the employee
    // count, so that must not be zero.
    return sizes.employees > 0;
}

// The file command that just ran failed: its file and error.
bool failed(FileDeclaration& file) {
    if (rt::errorCode() == 0) return false;
    reportError(files::name(file), rt::errorCode());
    return true;
}

// On false the error is already on stderr, so callers only pass the result up.
bool add(FileDeclaration& file) {
    files::add(file);
    return !failed(file);
}

bool writeCustomers(DemoData& demo, const SeedSizes& sizes, uint64_t& orders, uint64_t& lines,
                    uint64_t& recommendations) {
    // Counts on across customers and batches, so no work order number repeats; the first is 1.
    uint32_t workOrder = 0;
    for (uint64_t first = 1; first <= sizes.customers; first += kCustomersPerCommit) {
        if (files::beginTransaction(kCustomerFiles, 10) != 0) return !failed(CustomerFile);
        // The last batch may be short: 600 customers are written as 1-250, 251-500 and 501-600.
        const uint64_t last = std::min(sizes.customers, first + kCustomersPerCommit - 1);
        for (uint64_t c = first; c <= last; ++c) {
            demo.fillCustomer(uint32_t(c));
            if (!add(CustomerFile)) return false;
            // The bound is twice the average plus one: for 2 orders the draw is below 5, so 0 to
            // 4.
            for (uint32_t n = demo.below(uint32_t(2 * sizes.orders + 1)); n > 0; --n) {
                demo.fillWorkOrder(++workOrder, sizes.employees);
                for (uint8_t item = 1, count = uint8_t(1 + demo.below(4)); item <= count; ++item) {
                    demo.fillDetail(item);
                    if (!add(WorkDetailFile)) return false;
                    ++lines;
                }
                if (!add(WorkOrderFile)) return false;
                ++orders;
                if (!demo.chance(30)) continue;
                for (uint32_t r = 1 + demo.below(2); r > 0; --r) {
                    demo.fillRecommendation();
                    if (!add(WorkRecommendationFile)) return false;
                    ++recommendations;
                }
            }
        }
        if (files::commit(kCustomerFiles) != 0) return !failed(CustomerFile);
    }
    return true;
}

bool writeAll(const SeedSizes& sizes) {
    DemoData demo(sizes.seed);
    for (FileDeclaration* file : kFiles)
        if (OpenDataFile(*file) != 0) return false;
    for (size_t p = 0; p < demo.procedureCount(); ++p) {
        demo.fillProcedure(p);
        if (!add(ProcedureFile)) return false;
    }
    for (size_t e = 0; e < sizes.employees; ++e) {
        demo.fillEmployee(e);
        // Calls files::add directly because add() would report a duplicate key as a failure; here
        // that employee is skipped.
        files::add(EmployeeFile);
        // Names repeat once every first name met every last name.
        if (rt::errorCode() != err::DuplicateKey && failed(EmployeeFile)) return false;
    }
    uint64_t orders = 0, lines = 0, recommendations = 0;
    if (!writeCustomers(demo, sizes, orders, lines, recommendations)) return false;
    // Employees are counted from the file, since skipped duplicates make it smaller than the
    // requested number.
    std::printf("%llu customers, %u employees, %zu procedures, %llu work orders, %llu lines, "
                "%llu recommendations\n",
                (unsigned long long)sizes.customers, unsigned(files::records(EmployeeFile)),
                demo.procedureCount(), (unsigned long long)orders, (unsigned long long)lines,
                (unsigned long long)recommendations);
    return true;
}

} // namespace

int seedSby(std::span<const std::string_view> args) {
    SeedSizes sizes;
    if (args.empty() || !parseSizes(args, sizes)) return 2;
    const fs::path dir(args[0]);
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Checked before anything is opened, so a refused folder keeps its files untouched.
    for (const char* name : kFileNames)
        if (fs::exists(dir / name)) {
            std::fprintf(stderr, "%s: exists; seed writes into a folder without data files\n",
                         (dir / name).c_str());
            return 1;
        }
    const fs::path previous = fs::current_path();
    // A folder that could not be created above shows up here, as the change into it fails.
    fs::current_path(dir, ec);
    if (ec) {
        std::fprintf(stderr, "%s: %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    const bool written = writeAll(sizes);
    // Runs after a failed write too, and before the previous working directory is restored.
    for (FileDeclaration* file : kFiles) files::close(*file);
    fs::current_path(previous, ec);
    return written ? 0 : 1;
}

} // namespace qz::qzdata
