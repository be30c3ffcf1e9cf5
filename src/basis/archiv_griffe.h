// Owning handles for libarchive's readers, writers and entries.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace vyn {

struct ArchivLeserLos {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct ArchivSchreiberLos {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct ArchivEintragLos {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};
using ArchivLeser = std::unique_ptr<archive, ArchivLeserLos>;
using ArchivSchreiber = std::unique_ptr<archive, ArchivSchreiberLos>;
using ArchivEintrag = std::unique_ptr<archive_entry, ArchivEintragLos>;

}  // namespace vyn
