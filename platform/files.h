// Writing files so that a crash or a full disk never leaves a torn file: the
// data goes to a temporary file in the same folder, is flushed to disk, and
// only then renamed over the target.
#pragma once

#include <cstddef>

// True when the whole file was written and renamed into place. On failure the
// old file (if any) is untouched and no temporary file is left behind.
// mode: the file's permission bits (e.g. 0644, 0600), set as given whatever
// the umask. The temporary file is ".NAME.tmpPID" beside the target, created
// new (never through a link); such files left by writers that are no longer
// running are removed first.
bool WriteFileAtomic(const char* path, const void* data, size_t size, unsigned mode = 0644);
