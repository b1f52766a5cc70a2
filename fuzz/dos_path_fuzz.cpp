// Any DOS path: the host path stays inside the drive's root, and a name that passes the plain
// file name check never leaves the directory it is joined to.
#include <cstdlib>
#include <string>

#include "platform/disk/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static nu::Files files(nu::HostMapping({{'B', "/fuzz/floppy"}}), "/fuzz/cwd");
    std::string path(reinterpret_cast<const char*>(data), size);
    if (path.find('\0') != std::string::npos) return 0;
    std::string host = files.HostPath(path);
    bool onB = path.size() >= 2 && path[1] == ':' && (path[0] == 'B' || path[0] == 'b');
    std::string root = onB ? "/fuzz/floppy" : "/fuzz/cwd";
    if (host.compare(0, root.size(), root) != 0) std::abort();
    if (host.find("/../") != std::string::npos || host.ends_with("/..")) std::abort();
    if (nu::IsPlainFileName(path)) {
        std::string joined = files.HostPath("B:\\FOOD\\" + path);
        if (joined.compare(0, 18, "/fuzz/floppy/FOOD/") != 0 || joined.find('/', 18) != std::string::npos)
            std::abort();
    }
    return 0;
}
