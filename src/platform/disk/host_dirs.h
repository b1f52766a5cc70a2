#pragma once
// Host directories that NUTRUTIL.INI names: drive folders and the backup folder.
#include <string>
#include <vector>

#include "settings.h"

namespace nu {

// `value` as a host directory: a leading "~/" (or "~" alone) is the home directory, a relative
// path is taken from `base`. False, with `problem` said, when the home directory is not known.
bool HostDirectory(const std::string& value, const std::string& base, std::string& out, std::string& problem);

// One line for each mapped drive or DOS folder whose host folder is not there, naming both. The
// program still runs: such a drive is met like a missing disk.
std::vector<std::string> MissingDriveFolders(const Settings& settings);

}  // namespace nu
