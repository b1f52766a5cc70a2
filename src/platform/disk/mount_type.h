#pragma once
// What kind of mount holds a folder, as far as the names DOS will see there are concerned.
#include <string>
#include <string_view>

#include "settings.h"

namespace nu {

// The type /proc/self/mountinfo gives the mount of device major:minor ("vfat", "fuse.fusefat"); the
// last such line where several share the device; empty where none does.
std::string MountTypeIn(std::string_view mountinfo, unsigned major, unsigned minor);
// The mount type of the folder open at dirFd; empty where it cannot be told.
std::string MountTypeOf(int dirFd);
// Whether the folder is on a FAT disk, where DOS finds a file only by its 8.3 name: the kernel's
// vfat or msdos, or a FAT image mounted through FUSE.
bool FatFolder(int dirFd);
bool FatFolder(const std::string& hostPath);
// Whether the folder is on a FAT image mounted through fusefat, which gives every file it makes a
// long name and a short one DOS cannot use.
bool FuseFatFolder(const std::string& hostPath);
// What the program says once, before its first change, where a folder it may write (the
// configuration's, a mapped drive or folder, the backup folder) is on a fusefat mount: that DOS
// will not find the files by name, and how to mount the disk instead. Empty elsewhere.
std::string FuseFatNote(const Settings& settings, const std::string& configFile);
// The text read instead of /proc/self/mountinfo, for a test that stands for another mount; empty
// restores the host's.
void SetMountInfoPath(const std::string& path);

}  // namespace nu
