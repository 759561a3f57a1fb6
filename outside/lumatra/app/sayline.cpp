/*
 * Prints lines for the user to standard error, prefixed, after passing them through
 * ks::printableText.
 */
#include "sayline.h"

#include "ksfiles.h"

#include <cstdio>

namespace lumatra {

void sayLine(const QString& text)
{
    // Converts to the local 8-bit encoding, then reuses the bytes overload.
    sayLine(text.toLocal8Bit().toStdString());
}

void sayLine(const std::string& bytes)
{
    std::fprintf(stderr, "lumatra: %s\n", ks::printableText(bytes).c_str());
}

}  // namespace lumatra
