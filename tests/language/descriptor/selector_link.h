// SelectorLink: the run link of action tests that only read the run's selectors. Its
// other services do nothing; a missing BATCH entry ends the parse unless go_on is set.
#pragma once

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/bstring_vector.h"
#include "language/descriptor/run_link.h"
#include "language/descriptor/selectors.h"

namespace pde_test {

class SelectorLink : public RunLink {
public:
    RunSelectors& selectors() override { return select; }
    void add_debug_switch(const char*, int, int) override {}
    void set_axis_name(int, const char*) override {}
    void named_font(const char*) override {}
    void batch_begin() override {}
    BStringVector& batch_names() override { return names_list; }
    void set_batch_delay(int) override {}
    void set_batch_list() override {}
    bool continue_without(const char*) override { return go_on; }
    BString job_folder() const override { return BString(); }
    void warning(const char*, const char*) override {}
    void message(const char*, const char*) override {}

    RunSelectors select;
    BStringVector names_list;
    bool go_on = false;
};

}  // namespace pde_test
