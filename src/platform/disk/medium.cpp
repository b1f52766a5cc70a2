#include "platform/disk/medium.h"

#include <fcntl.h>
#include <sys/statfs.h>

#include <cerrno>

#include "platform/disk/media.h"
#include "platform/disk/save.h"
#include "platform/disk/sys.h"
#include "platform/disk/write_steps.h"

namespace nu {

namespace {

constexpr long MsdosMagic = 0x4d44;  // vfat and msdos alike
constexpr long ExfatMagic = 0x2011BAB0;
constexpr long Ntfs3Magic = 0x7366746e;
constexpr long NtfsMagic = 0x5346544e;  // the older ntfs driver
constexpr long FuseMagic = 0x65735546;  // fusefat, exfat-fuse, NTFS-3G and every other daemon

}  // namespace

const Medium& MediumOfType(long fsType) {
    static const OrderedMedium ordered;
    static const UnorderedMedium kernelFat(false, true);
    static const UnorderedMedium kernelOther(false, false);
    static const UnorderedMedium fuse(true, false);
    switch (fsType) {
        case MsdosMagic:
            return kernelFat;
        case ExfatMagic:
        case Ntfs3Magic:
        case NtfsMagic:
            return kernelOther;
        case FuseMagic:
            return fuse;
        default:
            return ordered;
    }
}

const Medium& MediumOf(int dirFd) {
    struct statfs fs {};
    if (sys::Fstatfs(dirFd, &fs) != 0) return MediumOfType(FuseMagic);
    return MediumOfType(static_cast<long>(fs.f_type));
}

bool Medium::DropIntent(int dirFd, HostFailure& failure) const {
    return Remove(dirFd, IntentName, true, failure);
}

bool Medium::RemoveGone(int dirFd, const std::vector<std::string>& gone, HostFailure& failure) const {
    for (const std::string& name : gone) {
        int err = 0;
        const EntryKind kind = KindAt(dirFd, name, nullptr, &err);
        // Gone already, or something else than the file stands there now: nothing of it to take.
        if (kind == EntryKind::Missing && err != 0 && err != ENOENT) return steps::Fail(failure, err);
        if (kind == EntryKind::Regular && !Remove(dirFd, name, true, failure)) return false;
    }
    return true;
}

bool Medium::Conclude(int dirFd, bool done, HostFailure& failure,
                      const std::vector<std::string>& gone) const {
    HostFailure ignored;
    if (!done) {
        RecoverWith(*this, dirFd);
        return false;
    }
    // A file that would not go keeps the record: the next start tries again.
    if (!RemoveGone(dirFd, gone, failure)) return false;
    DropIntent(dirFd, ignored);
    return true;
}

bool Medium::ReplaceInPlace(int dirFd, const std::string& name, const struct stat& was,
                            const std::string& bytes, const std::vector<std::string>& gone,
                            HostFailure& failure) const {
    Intent in{name, true, true, {}, bytes.size(), Digest(bytes), gone};
    if (!ReadRegularAt(dirFd, name, MaxKeptBytes, in.oldBytes, failure)) return false;
    if (!WriteIntent(dirFd, in, failure)) {
        HostFailure ignored;
        DropIntent(dirFd, ignored);
        return false;
    }
    return Conclude(dirFd, steps::RewriteInPlace(dirFd, name, was, bytes, failure), failure, gone);
}

void RecoverWith(const Medium& medium, int dirFd) {
    if (KindAt(dirFd, IntentName) == EntryKind::Missing) return;
    std::string text;
    HostFailure f;
    Intent in;
    if (!ReadRegularAt(dirFd, IntentName, MaxKeptBytes + 4096, text, f)) return;
    // A torn record was never sealed, so the change it was to announce never began.
    if (!DecodeIntent(text, in)) {
        medium.DropIntent(dirFd, f);
        return;
    }
    std::string now;
    const bool exists = ReadRegularAt(dirFd, in.name, MaxKeptBytes, now, f);
    if (!exists && f.err != ENOENT) return;  // something else stands there now: left as it is
    const IntentVerdict verdict = JudgeIntent(in, exists, now);
    // The new file is whole: what was to go with it goes now.
    if (verdict == IntentVerdict::New && !medium.RemoveGone(dirFd, in.gone, f)) return;
    if (verdict == IntentVerdict::Neither) {
        struct stat st {};
        const bool there = exists && sys::Fstatat(dirFd, in.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (!there) st = {};
        const bool undone = in.oldExisted && in.inPlace && there
                                ? steps::RewriteInPlace(dirFd, in.name, st, in.oldBytes, f)
                                : medium.PutBackOld(dirFd, in, exists, st, f);
        if (!undone) return;  // the record stays for the next try
    }
    medium.DropIntent(dirFd, f);
}

}  // namespace nu
