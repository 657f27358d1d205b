#pragma once
#include "tests/forms/support/AppFixture.h"

#include <string>
#include <vector>

// The batch processes on the application's own files in a fresh folder: work orders added by
// another station, what the progress window showed, and a Cancel pressed at a chosen point.
namespace qz::test {

struct Order {
    std::string number;
    std::string status;
    double due = 0;
    std::string customer = "C1";
    uint8_t adc = 0;
    int32_t scheduled = 0; // date serials
    int32_t completed = 0;
};

struct Recommendation {
    std::string order;
    std::string proc;
    int32_t date;
    std::string comment;
};

// "W00042"
std::string number(int n);

class BatchFixture : public FilesFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds the work orders in one transaction, in this order (also their record order).
    void addWorkOrders(const std::vector<Order>& orders);
    // Every work order in record order, read by another station.
    std::vector<Order> storedWorkOrders();
    // Customers with these ids and last names (first name "Ann").
    void addCustomers(const std::vector<std::pair<std::string, std::string>>& idAndLastName);
    void addRecommendations(const std::vector<Recommendation>& recommendations);
    // Every row of MRG.DBF in record order, read by another station.
    std::vector<app::MergeRecord> mergeRows();

    struct Shown {
        std::string text;
        int bar;
    };
    std::vector<Shown> shown; // every text of the progress window's percentage, with the bar
    int pressCancelAtBar = 0; // > 0: Cancel is pressed once the bar is that wide
};

} // namespace qz::test
