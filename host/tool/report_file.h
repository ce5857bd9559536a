// Writing the report into a file that readers only ever see whole.
#pragma once

#include <string>

// Writes all of text to fd, going on after interruptions; false on an error.
bool WriteAll(int fd, const std::string& text);

// Writes text to a new file beside path and renames it over path, so that path holds either its
// old content or all of the new. The file gets the mode a new file would get (0666 less the
// umask). On failure path is left as it was, no temporary file stays, and error says why.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& error);
