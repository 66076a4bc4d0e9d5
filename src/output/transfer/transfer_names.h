// The names a TRANSFER file holds between double quotes: edge, face and region names
// (and, in layered domains, face, layer and surface names). The writer quotes them with
// quote_transfer_name and the reader takes them back with read_transfer_name_rest, so
// that both sides keep to one escape (described in transfer_names.cpp).
#pragma once

#include <string>

class TableToken;

// The name between double quotes, every double quote in it written twice.
std::string quote_transfer_name(const std::string& name);

// Completes a name whose first part the token reader has just returned as a string:
// while that string was double-quoted and the character after its closing quote is
// another quote, the name holds a quote there and goes on with the next string.
void read_transfer_name_rest(TableToken& token, std::string& name);
