// A file of the seam whose flush is made only when this object changed the file since its last
// flush: the table and memo files are committed after every post of a shared table and again
// at the end of a posting, and a flush of a file that nothing was written into since is a
// system call (and a wait for the disk) that keeps no promise.
//
// Single-threaded, as File is.
#pragma once

#include "xbase/file_io.h"

#include <memory>

namespace xb::io {

// f, with sync() passed on only when f was written through this object (write, writeHead,
// truncate) since its last sync() or since it was opened (so the first sync() always is). The
// writes of other File objects of the same file, in this process or another, are theirs to
// flush. A write that throws counts as made. Every other call is passed on as it is.
std::unique_ptr<File> syncWhenWritten(std::unique_ptr<File> f);

} // namespace xb::io
