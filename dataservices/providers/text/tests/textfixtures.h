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

// Keeps this process's file-size limit at `bytes` until it goes out of
// scope, with SIGXFSZ ignored: a write beyond the limit fails (EFBIG), as
// one onto a full disk does, instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const { return m_set; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_set = false;
};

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
