#include "zylvirfile.h"

#include "kshive.h"

#include <algorithm>
#include <cerrno>

namespace zylvir {

WorkingFile::WorkingFile(const std::wstring& target, bool allowUnnamed) : m_enginePath(target)
{
    std::wstring w = target;
    std::replace(w.begin(), w.end(), L'\\', L'/');
    ks::ReplacingFile::Options options;
    options.allowUnnamed = allowUnnamed;
    // A new file takes 0666 less the umask (and a folder's default ACL):
    // a group's shared folder keeps its runs writable by the group.
    m_file = std::make_unique<ks::ReplacingFile>(ks::reg::utf8FromWide(w), options);
    using Target = ks::ReplacingFile::Target;
    const Target at = m_file->target();
    // A file whose owner or group a save could not keep may well be one
    // the engine could write: it gets no name, never that file in place.
    const bool ownershipNotKept = at == Target::Refused && m_file->error() == EPERM;
    if (at != Target::New && at != Target::File && !ownershipNotKept) {
        m_file.reset();
        return;  // the engine refuses it as it is
    }
    switch (m_file->kind()) {
    case ks::ReplacingFile::Kind::Unnamed:
        m_kind = Kind::Unnamed;
        break;
    case ks::ReplacingFile::Kind::Hidden:
        m_kind = Kind::Hidden;
        break;
    default:
        m_kind = Kind::None;
        break;
    }
    m_enginePath = ks::reg::wideFromUtf8(m_file->path());
}

}  // namespace zylvir
