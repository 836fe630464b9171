#pragma once
// Firebird's character sets, by the id a column's description carries (RDB$CHARACTER_SETS). A
// connection without a Unicode character set receives every column in its own declared set.
#include <string>

namespace kiv::db::firebird {

inline constexpr int kConjuntoNone = 0;
inline constexpr int kConjuntoUtf8 = 4;

// Bytes one character of the set takes at most: CHAR values come padded with blanks to the
// declared number of characters times this.
int BytesPorCaractere(int conjunto);

// A column's bytes as UTF-8. UTF8 and UNICODE_FSS are UTF-8 already; NONE, OCTETS and ASCII hold
// whatever a program stored, kept when it is UTF-8 and otherwise read in the ANSI code page, as a
// legacy Windows program wrote it; any other set is converted from its code page, a set the
// platform cannot convert being read like NONE.
std::string TextoDoConjunto(std::string bytes, int conjunto);

}  // namespace kiv::db::firebird
