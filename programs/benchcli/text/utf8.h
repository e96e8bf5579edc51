// Text from files, the system or the command line made safe to print or to store.
#pragma once

#include <string>

// The text with every byte that could steer a terminal shown as \xNN: the control characters
// (below 32, 127, and U+0080 .. U+009F) and every byte that is not part of well-formed UTF-8.
// For printing anything that comes from files, the system or the command line.
std::string printable(const std::string& text);

// The text as well-formed UTF-8: every byte that is not part of a well-formed sequence is
// replaced by U+FFFD. For strings from the system before they go into a JSON file.
std::string validUtf8(const std::string& text);
