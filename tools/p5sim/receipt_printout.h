// What the register prints for a closed document, as text the program can
// show: the header with the document number and shift, a receipt's items
// with quantity, price and sum, the total, payments and change, and the
// fiscal sign.
#pragma once

#include <string>

#include "tools/p5sim/document_model.h"

namespace P5Sim {

std::string printoutOf(const PrintedDocument& printed);
// The register's code page 866 as UTF-8; bytes it has no letter for give '?'.
std::string cp866ToUtf8(const Bytes& text);

}  // namespace P5Sim
