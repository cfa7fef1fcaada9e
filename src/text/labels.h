// Assembler labels: which names make one, and the name of a file as one.
#pragma once

#include <string>
#include <string_view>

namespace sprconv {

// Whether the name, placed after a label prefix such as "sp_", makes a label
// that every 68k assembler of the platform takes as one symbol and nothing
// else: ASCII letters, digits and "_" only. Blanks, control characters, ";",
// "-", ".", "$", quotes, the other punctuation and every character beyond
// ASCII are not. An empty name passes (the label is the prefix).
bool IsValidLabelName(std::string_view name);
// Whether c may stand in a label: an ASCII letter, a digit or "_".
bool IsLabelCharacter(char c);
// Why the name is no valid label: 'sprite name "..." is not a valid assembler
// label: ...' naming the first character that is not allowed and where it
// stands, counted in characters from 1; empty for a valid name.
std::string LabelNameFault(std::string_view name);

// text with every character but ASCII letters, digits and "_" replaced by one
// "_": "address-book-new" gives "address_book_new", "ärger" "_rger". Text
// that is not UTF-8 has each byte of a broken sequence replaced.
std::string LabelNameFrom(std::string_view text);

// Full Unicode lower-casing (one letter may become several); text that is not
// valid UTF-8 has only its ASCII letters lowered.
std::string LowerCase(std::string_view text);

// The name as a file system that ignores case compares it: each character
// case-folded on its own (simple folding, one character for one, as FAT and
// exFAT map names); text that is not valid UTF-8 has only its ASCII letters
// folded. On Windows, upper-cased as its file systems compare names instead
// (a key to compare, not a text to show).
std::string CaseFolded(std::string_view text);

}  // namespace sprconv
