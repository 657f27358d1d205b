// Another station working on the customer file in the current directory, for tests that need
// a second process:
//   CustomerStation seed COUNT | add ID FIRST LAST | change ID CITY | delete ID
// Exits 0 when done, else with the file error.
#include "app/data/Files.h"
#include "app/data/OpenDataFile.h"
#include "app/data/Records.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"
#include "tests/forms/support/SeedCustomers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

using namespace qz;
using namespace qz::app;

namespace {

int readCustomer(const char* id) {
    storeField(CUS.CUSTOMER_ID, sizeof CUS.CUSTOMER_ID, id);
    files::get(CustomerFile, CUS_CUSTIDSORT);
    return rt::errorCode();
}

int run(int argc, char** argv) {
    if (argc < 3) return 100;
    const std::string_view command = argv[1];
    if (OpenDataFile(CustomerFile) != 0) return rt::errorCode();
    if (command == "seed") return test::seedCustomers(CustomerFile, std::atoi(argv[2]));
    if (command == "add" && argc == 5) {
        std::memset(&CUS, ' ', sizeof CUS);
        CUS.REFERRAL = 0;
        CUS.CONTACTAGAIN = 0;
        CUS.ENTERYDATE = 0;
        storeField(CUS.CUSTOMER_ID, sizeof CUS.CUSTOMER_ID, argv[2]);
        storeField(CUS.FIRSTNAME, sizeof CUS.FIRSTNAME, argv[3]);
        storeField(CUS.LASTNAME, sizeof CUS.LASTNAME, argv[4]);
        files::add(CustomerFile);
        return rt::errorCode();
    }
    if (int e = readCustomer(argv[2])) return e;
    if (command == "change" && argc == 4) {
        storeField(CUS.CITY, sizeof CUS.CITY, argv[3]);
        files::put(CustomerFile);
        return rt::errorCode();
    }
    if (command == "delete") {
        files::erase(CustomerFile);
        return rt::errorCode();
    }
    return 100;
}

} // namespace

int main(int argc, char** argv) {
    const int status = run(argc, argv);
    files::close(CustomerFile);
    if (status)
        std::fprintf(stderr, "CustomerStation %s: error %d\n", argc > 1 ? argv[1] : "", status);
    return status;
}
