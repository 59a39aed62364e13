// Writing a file so that readers see either the old or the new contents,
// never a part: a temporary file beside it (the file's name and six more
// characters: "appPrefs.plist.a1B2c3"), flushed, then renamed over it. A
// process ended at once meanwhile removes the temporary on its way out
// (platform::exit_removals); one killed outright leaves it for a later
// start to remove (remove_leftover_files, is_atomic_write_temporary).
#pragma once

#include <cstddef>
#include <string>

// True when the new contents are in place; on failure the old file is untouched
// and the temporary file removed.
bool write_file_atomically(const std::string& path, const void* data, size_t length);

// Whether a file name is one this writer gives its temporaries
// ("<name>.<extension>.XXXXXX").
bool is_atomic_write_temporary(const std::string& name);

// Tests only: called with the temporary file's path after it is written and
// before the rename, so a test can stop the process there; null removes it.
void set_atomic_write_interrupt_for_testing(void (*hook)(const std::string& temp_path));
