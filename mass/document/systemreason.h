// The C library's text for an error number as a QString. The library
// writes its messages in the charset of the locale's character type
// (ISO-8859-1 under fr_FR.ISO-8859-1), which Qt's own local codec need
// not be: the text is decoded with that charset's codec.
#pragma once

#include <QString>
#include <QTextCodec>

#include <cstring>
#include <string>
#include <langinfo.h>

inline QString systemText(const std::string& text)
{
    if (QTextCodec* codec = QTextCodec::codecForName(nl_langinfo(CODESET)))
        return codec->toUnicode(text.c_str());
    return QString::fromLocal8Bit(text.c_str());
}

inline QString systemReason(int error)
{
    return systemText(std::strerror(error));
}
