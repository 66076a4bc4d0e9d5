/*
 * Supplies no tokens: readsymbol raises an error unless a derived class overrides it.
 */
#include "language/pde_parser_data.h"

#include "baselib/error_raisers.h"

int PDEParserData::readsymbol(int position, int flag) {
    exec_error("The descriptor lexer is not available in this build");
}
