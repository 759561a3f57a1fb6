// The one printer of the lines the user must read on standard error,
// whether the window shows or a batch runs: "lumatra: " and the text, shown
// as every program shows a text it did not write itself (ks::printableText:
// a file name, a script's message or a box's text can neither end the line
// nor forge another).
#pragma once

#include <QString>

#include <string>

namespace lumatra {

void sayLine(const QString& text);
// The same for bytes that may be no text (an argument that is not UTF-8).
void sayLine(const std::string& bytes);

}  // namespace lumatra
