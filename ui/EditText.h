// The texts of the dialog's edit boxes, made here instead of by the C runtime's printf: the bytes
// that "%d" and "%.2f" give, without handing a floating-point argument to the runtime DLL.
#pragma once

// `value` as "%d" writes it; `text` has room for 12 bytes.
void formatInteger(int value, char* text);

// hundredths / 100 as "%.2f" writes the double (double)hundredths / 100: that double lies within
// far less than half a hundredth of the exact quotient, so its two decimals are the quotient's.
// `text` has room for 16 bytes.
void formatHundredths(int hundredths, char* text);
