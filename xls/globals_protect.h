// The protection records of the workbook globals, which a sheet's protection
// block shares. Password verifiers are carried as read (a new book writes 0);
// the engine does not compute them.
#pragma once

#include <cstdint>

#include "xls/biff_stream.h"
#include "xls/word_record.h"

namespace celvo {

// The protection records, of one word each (word_record.h). Some writers pad
// them, so their reader passes over the bytes after the word. A sheet's
// PROTECT and PASSWORD are these records too.

// PROTECT: the workbook's structure (or the sheet) is protected (1) or not (0).
struct Protect : WordRecordOf<0x0012, 0, WordLength::kPadded> { Protect() : WordRecordOf("Protect") {} };
// WINPROTECT: the workbook's windows are protected.
struct WinProtect : WordRecordOf<0x0019, 0, WordLength::kPadded> { WinProtect() : WordRecordOf("WinProtect") {} };
// PASSWORD: the 16-bit verifier of the workbook (or sheet) password.
struct Password : WordRecordOf<0x0013, 0, WordLength::kPadded> { Password() : WordRecordOf("Password") {} };
// PROT4REV: the shared workbook's revision log is protected.
struct Prot4Rev : WordRecordOf<0x01AF, 0, WordLength::kPadded> { Prot4Rev() : WordRecordOf("Prot4Rev") {} };
// PROT4REVPASS: the verifier of the shared workbook's password.
struct Prot4RevPass : WordRecordOf<0x01BC, 0, WordLength::kPadded> {
    Prot4RevPass() : WordRecordOf("Prot4RevPass") {}
};

}  // namespace celvo
