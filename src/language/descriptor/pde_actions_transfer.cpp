// The reduce actions of TRANSFER and RESTART references. TRANSFER("file", a, b) reads
// the file during the parse and defines a and b as its first two items; TRANSFERMESH
// and TRANSFERMESHTIME also make the file's mesh the run's (the latter its time too);
// RESTART reads the job's own restart file as mesh, time and initial values.
// The installer enters each routine of the family into the action table.
#include <string>
#include <vector>

#include "baselib/runtime/rt_exception.h"
#include "language/descriptor/pde_action_support.h"
#include "language/descriptor/pde_actions.h"
#include "language/descriptor/pde_sym_table.h"
#include "language/descriptor/run_link.h"
#include "language/descriptor/selectors.h"
#include "language/expressions/parameters.h"
#include "language/expressions/tree_ops.h"
#include "output/transfer/transfer_reader.h"

using namespace pde_actions;

namespace {

constexpr int kIdentifier = 2;

RunLink& link_of(PDEParserData& d) {
    RunLink* link = d.ctx ? d.ctx->run_link() : nullptr;
    if (!link) exec_error("TRANSFER inputs are not available in this build");
    return *link;
}

// The file a reference names: a string, or a definition whose value is a string.
BString file_name_of(PDEParserData& d, const PDEValue& name, const PDEValue& keyword, const char* illegal) {
    if (name.kind == PDEValue::kText) return name.text;
    const IDRecord* e = name.id;
    if (name.kind == kIdentifier && e && e->kind == idkind::Parameter) {
        const Tree* value = definitions_of(d).parameters[e->index].definition;
        if (value && value->op == ops::treestring && value->refname) return *value->refname;
    }
    keyword.loc.parse_error(format_text(illegal, name.kind).c_str());
}

BString located(RunLink& link, const BString& name, const PDEValue& keyword) {
    BString path;
    if (!link.locate_file(name, path)) keyword.loc.parse_error(format_text("Missing Transfer File: %s\n", path.c_str()).c_str());
    return path;
}

// Reads the file into a new reader of the run's table and returns the reader's number,
// 0 when the file cannot be opened. A mesh source takes the run's slot, which a second
// one finds taken. A format error is a parse error at the statement, with the
// reader's message.
int transferer(PDEParserData& d, const PDEValue& statement, const BString& path, bool mesh, bool time) {
    RunLink& link = link_of(d);
    Transfer& reader = link.new_transfer();
    reader.statement = statement.loc;
    Transfer** slot = nullptr;
    if (mesh) {
        slot = &link.mesh_source();
        if (*slot) statement.loc.parse_error("Conflicting Mesh Transfers");
        *slot = &reader;
        reader.mesh_transfer = true;
        reader.time_option = time;
    }
    std::string failure;
    try {
        if (!reader.open(path.c_str())) {
            if (slot) *slot = nullptr;
            return 0;
        }
    } catch (const RTException& error) {
        if (error.place()) throw;   // located in the file read already (a line too long)
        failure = error.message();
    } catch (...) {
        failure = reader.message();
    }
    if (!failure.empty()) statement.loc.parse_error(failure.c_str());
    DefinitionRecord& defs = definitions_of(d);
    defs.transfer_fields.push_back(reader.isfieldvar);
    defs.transfer_names.push_back(0);
    return reader.index;
}

// 135 to 137: TRANSFER ( file, TRANSFERMESH ( file, TRANSFERMESHTIME ( file; the form
// is 0, 1 or 2 in that order.
template <int form>
void transfer_reference(PDEParser& parser, PDEValue* v, int) {
    static const char* const kIllegal[] = {"Transfer1 sees ILLEGAL %d\n", "TransferMesh1 sees ILLEGAL %d\n",
                                           "TransferMeshT sees ILLEGAL %d\n"};
    PDEParserData& d = data_of(parser);
    RunLink& link = link_of(d);
    const BString path = located(link, file_name_of(d, v[2], v[0], kIllegal[form]), v[0]);
    const int number = transferer(d, v[0], path, form > 0, form == 2);
    if (number == 0) v[0].loc.parse_error("Error Opening Transfer File");
    if (form > 0) link.selectors().automesh = false;
    v[0].count = number;
}

// 138: the next name of a reference reads the next item of its file.
void transfer_name(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    if (!v[2].id) return;
    DefinitionRecord& defs = definitions_of(d);
    const int number = v[0].count;
    if (number < 1 || number > static_cast<int>(defs.transfer_names.size()))
        exec_error("A TRANSFER name without its reader");
    const size_t r = static_cast<size_t>(number - 1);
    const int given = ++defs.transfer_names[r];
    if (given > static_cast<int>(defs.transfer_fields[r].size())) v[2].loc.parse_error("No Data For This Name");
    Tree* value = node_at(ops::xferval, v[2].loc);
    value->index = number;
    value->idat = given;
    value->where = place_of(v[2].loc);
    define_expression(d, v[2], value);
}

// 139, 140: RESTART and RESTART ( "file" ).
template <bool named>
void restart_reference(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    RunLink& link = link_of(d);
    const BString name = named ? v[2].text : link.restart_name();
    const BString path = located(link, name, v[0]);
    if (transferer(d, v[0], path, true, true) == 0) v[0].loc.parse_error("Error Opening Transfer File");
    link.mesh_source()->restart = true;
    link.selectors().automesh = false;
}

// 67: the reference's closing parenthesis.
void transfer_done(PDEParser&, PDEValue*, int) {}

}  // namespace

bool RunLink::locate_file(const BString&, BString&) const {
    exec_error("TRANSFER inputs are not available in this build");
}

BString RunLink::restart_name() const { exec_error("TRANSFER inputs are not available in this build"); }

Transfer& RunLink::new_transfer() { exec_error("TRANSFER inputs are not available in this build"); }

Transfer*& RunLink::mesh_source() { exec_error("TRANSFER inputs are not available in this build"); }

void install_transfer_actions(PDEActionTable& table) {
    table.set(67, transfer_done);
    table.set(135, transfer_reference<0>);
    table.set(136, transfer_reference<1>);
    table.set(137, transfer_reference<2>);
    table.set(138, transfer_name);
    table.set(139, restart_reference<false>);
    table.set(140, restart_reference<true>);
}
