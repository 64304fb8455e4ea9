// Reading from a shared mapping of a file that another program may shorten.
//
// A page of a mapping that lies past the file's end raises SIGBUS when touched; other dBASE
// programs shorten tables in place (a pack, a rewrite), so a table's mapping can lose its
// pages at any time. Every read from such a mapping goes through compareMapped, which turns
// that fault into a false return (and so does copyMapped); the caller then reads through the file instead
// (and meets the short file there as a clean error).
//
// The first call installs a SIGBUS handler for the process; a SIGBUS outside compareMapped
// goes on to the handler that was there before (or ends the process as it would have).
// Thread safety: any thread; each thread's reads are guarded on their own.
#pragma once

#include <cstddef>

namespace xb::io {

// Compares n bytes of src (inside a file mapping) with other, as memcmp. false when a page of
// src is no longer backed by the file; *result is then unset.
bool compareMapped(const void* src, const void* other, std::size_t n, int* result);

// Copies n bytes of src (inside a file mapping) to dst. false when a page of src is no
// longer backed by the file; dst may then hold part of them.
bool copyMapped(void* dst, const void* src, std::size_t n);

// Copies n bytes of src to dst (inside a writable shared file mapping). false when a page of
// dst is no longer backed by the file (or cannot be written); dst may then hold part of them.
bool storeMapped(void* dst, const void* src, std::size_t n);

} // namespace xb::io
