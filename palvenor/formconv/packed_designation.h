// The short packed form of an asteroid designation, the stem of an object's file names.
//
//   "(1234) Ceres"  -> "01234"    the catalogue number between the parentheses, 5 digits
//   "2040 P-L"      -> unchanged  survey designations (with "-") are kept as written
//   "1998 AB12"     -> "J98A12B"  provisional designations YYYY LLnnn: century letter J (19xx)
//                                 or K (20xx), year, half-month letter, cycle number in two
//                                 characters (tens beyond 99 as A, B, ...), second letter
//   "1998AB12"      -> "J98A12B"  the blank after the four digits of the year is supplied
// A text that is none of these (its first two characters not 19 or 20) is returned unchanged.
#pragma once

#include <string>
#include <string_view>

std::string PackedDesignation(std::string_view designation);
