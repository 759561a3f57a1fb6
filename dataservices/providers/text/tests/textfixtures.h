// Small helpers shared by the text-format tests.
#pragma once

#include <csignal>
#include <sstream>
#include <string>

#include <sys/resource.h>

#include "kstest.h"
#include "massspectrum.h"

namespace kstext {

inline std::wstring wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// Writes bytes to a file of the test's temporary folder; answers its path.
inline std::wstring fixture(const std::string& name, const std::string& bytes)
{
    const std::string path = ks::test::tempDir() + "/" + name;
    ks::test::writeFile(path, bytes);
    return wide(path);
}

// Sum of a spectrum's intensities.
inline double sumOf(const CMassSpectrum& s)
{
    double total = 0;
    for (LONG i = 0; i < s.GetCount(); ++i)
        total += s.Intensities()[i];
    return total;
}

inline std::string tempPath(const std::string& name)
{
    return ks::test::tempDir() + "/" + name;
}

using ks::test::FileSizeLimit;

// Bytes of `path` with the point lines of its first "retention time" block
// left out: a run whose first scan is empty.
inline std::string withoutFirstScanPoints(const std::string& path)
{
    std::istringstream in(ks::test::readFile(path));
    std::string kept;
    std::string line;
    int headers = 0;
    while (std::getline(in, line)) {
        if (line.find("retention time") != std::string::npos)
            ++headers;
        const bool point = !line.empty() && line[0] >= '0' && line[0] <= '9';
        if (!(headers == 1 && point))
            kept += line + "\n";
    }
    return kept;
}

}  // namespace kstext
