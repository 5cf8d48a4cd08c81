// Reading a whole file that must be a plain file on disk: a FIFO, a device or a folder
// put where a data file belongs is refused at once instead of blocking the game for
// ever, and a file larger than the reader's limit is refused before it is read.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace eng {

// The file's bytes; nothing when it is missing (`error` empty) or refused or unreadable
// (`error` says why, as a phrase that follows the file's name: "is not a regular file").
std::optional<std::string> ReadRegularFile(const std::string& path, size_t maxBytes,
                                           std::string& error);

}  // namespace eng
