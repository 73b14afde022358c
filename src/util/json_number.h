#pragma once
// Numbers written as json_dump writes them: "0.1", "3.0", "1e-05", "1e+16",
// and null where JSON has no number. The interface has always received
// numbers in this layout, so text written for it without a tree keeps it.
#include <string>

namespace qm {

void json_append_double(std::string& out, double value);
// A single-precision value as the interface has always received one: its
// shortest text read as a double (300.1f gives 300.1), written as above.
void json_append_float(std::string& out, float value);

}  // namespace qm
