#pragma once
#include <cstdint>
#include <string>

// The values of the demo data set, drawn from a seeded generator so that one seed always
// gives the same data: people, addresses and phones of invented towns, the technicians, the
// price list, and work orders of every status with their lines, recommendations and notes.
// Each fill writes one record buffer of the application.
namespace qz::qzdata {

class DemoData {
public:
    explicit DemoData(uint64_t seed) : state_(seed) {}

    // The day the data set is seen from: work before it is mostly done, after it open.
    static int32_t referenceDate();

    size_t procedureCount() const;
    void fillProcedure(size_t index);
    void fillEmployee(size_t index);
    static std::string employeeName(size_t index);
    void fillCustomer(uint32_t number);
    // A work order of the customer now in CUS, scheduled with one of employees technicians.
    void fillWorkOrder(uint32_t number, size_t employees);
    // Line item of the work order now in WRK; adds its charge to the amount due.
    void fillDetail(uint8_t item);
    // A recommendation following the work order now in WRK.
    void fillRecommendation();

    uint32_t below(uint32_t n); // 0 .. n-1
    bool chance(uint32_t percent);

private:
    uint64_t next();
    template <size_t N> const char* pick(const char* const (&items)[N]) { return items[below(N)]; }

    uint64_t state_;
};

} // namespace qz::qzdata
