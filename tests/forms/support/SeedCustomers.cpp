#include "tests/forms/support/SeedCustomers.h"

#include "app/data/Records.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"

#include <cstdio>
#include <cstring>

namespace qz::test {

int seedCustomers(FileDeclaration& file, int32_t count) {
    auto& c = *reinterpret_cast<app::CustomerRecord*>(file.record);
    // A batch commits every few dozen changed pages instead of after every add.
    file.entry(OP_BEGIN_BATCH, &file, nullptr);
    int error = 0;
    char id[16], last[16];
    for (int32_t i = 0; i < count && error == 0; ++i) {
        std::memset(&c, ' ', sizeof c);
        c.REFERRAL = 0;
        c.CONTACTAGAIN = 0;
        c.ENTERYDATE = 0;
        std::snprintf(id, sizeof id, "K%06d", int(i));
        // 7919 is prime to any count below it, so every last name comes once.
        std::snprintf(last, sizeof last, "N%06d", int((int64_t(i) * 7919) % count));
        storeField(c.CUSTOMER_ID, sizeof c.CUSTOMER_ID, id);
        storeField(c.LASTNAME, sizeof c.LASTNAME, last);
        storeField(c.FIRSTNAME, sizeof c.FIRSTNAME, "Ann");
        storeField(c.ADDRESS_1, sizeof c.ADDRESS_1, "1 Main St");
        files::add(file);
        error = rt::errorCode();
    }
    rt::clearError();
    file.entry(OP_END_BATCH, &file, nullptr);
    return error ? error : rt::errorCode();
}

} // namespace qz::test
