// Archives for tests, with libarchive: builds them from regular files (from text or as a run of zeros
// streamed in blocks, so a large one costs no memory), folders, links of both kinds and special files,
// and reads a ZIP back entry by entry.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vyn::test {

struct ArchivEintrag {
  enum class Art { datei, ordner, verweis, hart, fifo, geraet };
  std::string name;
  Art art = Art::datei;
  std::string inhalt;          // datei
  std::uint64_t nullen = 0;    // datei: this many zero bytes after `inhalt`
  std::string ziel;            // verweis, hart
  unsigned modus = 0644;
  bool verschluesselt = false;  // ZIP only: a traditional PKWARE-encrypted entry
};

inline ArchivEintrag eintrag(std::string name, ArchivEintrag::Art art, std::string inhalt = {}, std::string ziel = {}) {
  ArchivEintrag e;
  e.name = std::move(name);
  e.art = art;
  e.inhalt = std::move(inhalt);
  e.ziel = std::move(ziel);
  return e;
}
inline ArchivEintrag datei(std::string name, std::string inhalt = "x") {
  return eintrag(std::move(name), ArchivEintrag::Art::datei, std::move(inhalt));
}
inline ArchivEintrag ordner(std::string name) { return eintrag(std::move(name), ArchivEintrag::Art::ordner); }
inline ArchivEintrag verweis(std::string name, std::string ziel) {
  return eintrag(std::move(name), ArchivEintrag::Art::verweis, {}, std::move(ziel));
}
inline ArchivEintrag hart(std::string name, std::string ziel) {
  return eintrag(std::move(name), ArchivEintrag::Art::hart, {}, std::move(ziel));
}

// `zip` false writes a ustar tar. False when libarchive failed.
inline bool archivBauen(const std::filesystem::path& pfad, const std::vector<ArchivEintrag>& eintraege,
                        bool zip = true) {
  archive* a = archive_write_new();
  bool gut = (zip ? archive_write_set_format_zip(a) : archive_write_set_format_pax_restricted(a)) == ARCHIVE_OK;
  const bool verschluesseln = std::any_of(eintraege.begin(), eintraege.end(), [](auto& e) { return e.verschluesselt; });
  if (gut && verschluesseln) {
    gut = archive_write_set_options(a, "zip:encryption=zipcrypt") == ARCHIVE_OK &&
          archive_write_set_passphrase(a, "geheim") == ARCHIVE_OK;
  }
  gut = gut && archive_write_open_filename(a, pfad.c_str()) == ARCHIVE_OK;
  const std::string nullen(1 << 20, '\0');
  for (const auto& e : eintraege) {
    if (!gut) break;
    archive_entry* eintrag = archive_entry_new();
    archive_entry_set_pathname(eintrag, e.name.c_str());
    archive_entry_set_perm(eintrag, e.modus);
    using A = ArchivEintrag::Art;
    switch (e.art) {
      case A::datei:
        archive_entry_set_filetype(eintrag, AE_IFREG);
        archive_entry_set_size(eintrag, static_cast<la_int64_t>(e.inhalt.size() + e.nullen));
        break;
      case A::ordner:
        archive_entry_set_filetype(eintrag, AE_IFDIR);
        break;
      case A::verweis:
        archive_entry_set_filetype(eintrag, AE_IFLNK);
        archive_entry_set_symlink(eintrag, e.ziel.c_str());
        break;
      case A::hart:
        archive_entry_set_filetype(eintrag, AE_IFREG);
        archive_entry_set_hardlink(eintrag, e.ziel.c_str());
        archive_entry_set_size(eintrag, 0);
        break;
      case A::fifo:
        archive_entry_set_filetype(eintrag, AE_IFIFO);
        break;
      case A::geraet:
        archive_entry_set_filetype(eintrag, AE_IFCHR);
        archive_entry_set_rdev(eintrag, makedev(1, 3));
        break;
    }
    gut = archive_write_header(a, eintrag) == ARCHIVE_OK;
    if (gut && e.art == A::datei) {
      if (!e.inhalt.empty()) gut = archive_write_data(a, e.inhalt.data(), e.inhalt.size()) >= 0;
      for (std::uint64_t rest = e.nullen; gut && rest > 0;) {
        const auto stueck = std::min<std::uint64_t>(rest, nullen.size());
        gut = archive_write_data(a, nullen.data(), stueck) == static_cast<la_ssize_t>(stueck);
        rest -= stueck;
      }
    }
    archive_entry_free(eintrag);
  }
  gut = archive_write_close(a) == ARCHIVE_OK && gut;
  archive_write_free(a);
  return gut;
}

// Name and content ("/" for a folder) of every entry of a ZIP, in the archive's order; empty when it
// cannot be opened.
inline std::vector<std::pair<std::string, std::string>> zipInhalt(const std::filesystem::path& pfad) {
  std::vector<std::pair<std::string, std::string>> aus;
  archive* a = archive_read_new();
  archive_read_support_format_zip(a);
  if (archive_read_open_filename(a, pfad.c_str(), 4096) == ARCHIVE_OK) {
    archive_entry* e = nullptr;
    while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
      std::string daten;
      char puffer[4096];
      for (la_ssize_t n; (n = archive_read_data(a, puffer, sizeof puffer)) > 0;) daten.append(puffer, static_cast<std::size_t>(n));
      aus.emplace_back(archive_entry_pathname(e), archive_entry_filetype(e) == AE_IFDIR ? "/" : daten);
    }
  }
  archive_read_free(a);
  return aus;
}

}  // namespace vyn::test
