// aldoven_merge TARGET SOURCE: appends every record of the audit file
// SOURCE to the audit file TARGET (AppendDatabase), as a program that
// merges two files would; status 0 when the merge answered true. The
// merge benchmark times it beside the sqlcipher tool.
#include "qeldatabase.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: aldoven_merge TARGET SOURCE\n");
        return 2;
    }
    // Paths in ASCII, as the benchmark gives them.
    const auto wide = [](const std::string& s) { return CString(std::wstring(s.begin(), s.end()).c_str()); };
    CqelDatabase target, source;
    if (!target.openDatabase(wide(argv[1]), eAuditTable, false) ||
        !source.openDatabase(wide(argv[2]), eAuditTable, false))
        return 1;
    return target.AppendDatabase(&source) ? 0 : 1;
}
