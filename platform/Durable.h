// Durable file replacement: a new file made a table, an index, a downloaded or extracted file
// reaches the disk before its name does, so a power loss leaves the old or the new file whole.
#pragma once

#include <string>

// Flushes the file's data to the disk; false with errno set on failure.
bool SyncFile(const std::string& path);
// Flushes the folder's entries (names made, renamed or removed) to the disk; false with errno set.
bool SyncFolder(const std::string& folder);
// Flushes `from`, renames it to `to` and flushes the folder of `to` (and of `from` when it is
// another); false with errno set on failure, the old `to` then still in place.
bool DurableRename(const std::string& from, const std::string& to);
