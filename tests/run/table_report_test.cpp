// The report of a TABLE look-up outside its table names the table's file.
#include <gtest/gtest.h>

#include <string>

#include "baselib/runtime/rt_exception.h"
#include "language/descriptor/table.h"
#include "run/pde_data.h"

namespace {

TEST(TableReport, NamesTheFileAndThePointOfTheTable) {
    PDEData run{nullptr, BString("plate"), BString("/tmp/"), 1, false};
    TableList list;
    Table& surface = *list.add(BString("heights.tbl"));
    surface.dimension = 2;
    // Recording the failed look-up stands outside the try block because it must not throw; the
    // exception is expected from check_table_error alone.
    run.set_table_error(1, 0.5, 7, 0, &surface, nullptr);
    try {
        run.check_table_error();
        ADD_FAILURE() << "no error";
    } catch (const RTException& e) {
        // With dimension set to 2 the message shows the pair (0.5,7), and the 0 passed after them
        // stays out of it.
        EXPECT_NE(std::string(e.message()).find("Bad TABLE reference \nin file heights.tbl\n\n"
                                                "Point (0.5,7) is outside defined table range.\n"),
                  std::string::npos)
            << e.message();
    }
}

}  // namespace
