// Unicode Normalization Form C, for telling notes apart by what they read:
// "José" typed with its é whole and with an e and a combining acute accent
// is one note. From the tables in nfc_table.h, which tools/make-nfc-table
// makes from Debian's unicode-data.
#pragma once

#include <string>
#include <string_view>

namespace records {

// The text in NFC; bytes that are not UTF-8 are kept as they are.
std::string nfc(std::string_view utf8);

}  // namespace records
