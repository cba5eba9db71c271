// The texts of binding members held in the pool of small blocks
// (celvo::PoolText, the schema tables' poolString): how they are read from
// the markup and written to it, as the binding runtime does for its own
// strings.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "platform/bulk.h"

namespace markup {

// Text that stands for itself (ASCII without "_", as the scanner's
// plain_text takes it) into a text of the pool.
void assign_plain_text(celvo::PoolText& out, std::string_view ascii);
// A string value of the schema, its _xHHHH_ escapes decoded.
void from_string_pool_text(celvo::PoolText* out, const std::string& text);
// The value escaped for an attribute or for element text, as the stream is
// being written.
std::ostream& to_string_pool_text(std::ostream& out, const celvo::PoolText* value);

}  // namespace markup
