// The one-word records of the globals table and of the sheet's table, found
// by their names for the tests of their records.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "xls/book.h"
#include "xls/sheet.h"
#include "xls/word_record.h"

namespace celvo::test {

// The record of the word row of that name among `rules`, with the row's
// value in a new book or sheet; a name of no row fails the test.
inline WordRecord wordOfRow(WordRules rules, const char* name)
{
    for (const WordRule& rule : rules)
        if (std::strcmp(rule.name, name) == 0) return WordRecord(rule);
    ADD_FAILURE() << "no word row is named " << name;
    return WordRecord(WordRule{0, name, 0, WordLength::kWord});
}

inline WordRecord globalsWord(const char* name) { return wordOfRow(globalsWordRules(), name); }
inline WordRecord sheetWord(const char* name) { return wordOfRow(sheetWordRules(), name); }

}  // namespace celvo::test
