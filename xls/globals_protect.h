// The protection records of the workbook globals, which a sheet's protection
// block shares. Password verifiers are carried as read (a new book writes 0);
// the engine does not compute them.
#pragma once

#include <cstdint>

#include "xls/biff_stream.h"
#include "xls/word_record.h"

namespace celvo {

// The protection records that the globals and a sheet's protection block
// share, of one word each (word_record.h). Some writers pad them, so their
// reader passes over the bytes after the word. The globals' other
// protection records (WINPROTECT, PROT4REV, PROT4REVPASS) are rows of the
// globals table alone.

// PROTECT: the workbook's structure (or the sheet) is protected (1) or not (0).
inline constexpr WordRule kProtectRule{0x0012, "Protect", 0, WordLength::kWord};
struct Protect : WordRecordOf<kProtectRule> {};
// PASSWORD: the 16-bit verifier of the workbook (or sheet) password.
inline constexpr WordRule kPasswordRule{0x0013, "Password", 0, WordLength::kWord};
struct Password : WordRecordOf<kPasswordRule> {};

}  // namespace celvo
