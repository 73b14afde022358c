#pragma once
// The shortest text that reads back to the same number, in one fixed layout:
// plain decimals near 1 (always with a fraction, so 3.0 stays a float to
// every reader), an exponent far from it ("1e13", "1.5e-7", no "+" and no
// leading zeros), "-0.0" for negative zero, and null where JSON has no number.
//
// float32 keeps plain notation for 1e-6 <= |v| < 1e13 and float64 for
// 1e-5 <= |v| < 1e16; a float32 written as float64 shows its widened value
// (300.1f gives 300.1000061035156).
#include <string>

namespace qm {

void append_float32(std::string& out, float value);
void append_float64(std::string& out, double value);

std::string float32_text(float value);
std::string float64_text(double value);

}  // namespace qm
