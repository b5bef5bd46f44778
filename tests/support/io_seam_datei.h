#pragma once
// The file a path of the engine's I/O seam names (dbf::SetIoFaultHook and
// its kin): "fd:N" for an operation through a descriptor, else the path.

#include <unistd.h>

#include <string>

namespace lxtest {

inline std::string DateiDerSeam(const std::string& pfad)
{
    if (pfad.rfind("fd:", 0) != 0)
        return pfad;
    char ziel[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + pfad.substr(3)).c_str(), ziel, sizeof ziel);
    return n > 0 ? std::string(ziel, std::size_t(n)) : pfad;
}

}  // namespace lxtest
