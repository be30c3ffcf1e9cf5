// Build tool: renders the program's SVG icon at the fixed sizes of the icon theme as PNG files, so the
// SVG is the one source of every size. Usage: vyn-symbole <svg> <hicolor folder> <name> <size>...
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "vyn-symbole: <svg> <hicolor-ordner> <name> <groesse>...\n");
    return 2;
  }
  const std::filesystem::path svg = argv[1];
  const std::filesystem::path hicolor = argv[2];
  const std::string name = argv[3];
  std::error_code fehler;
  const auto skalierbar = hicolor / "scalable" / "apps";
  std::filesystem::create_directories(skalierbar, fehler);
  std::filesystem::copy_file(svg, skalierbar / (name + ".svg"), std::filesystem::copy_options::overwrite_existing,
                             fehler);
  if (fehler) {
    std::fprintf(stderr, "vyn-symbole: %s: %s\n", svg.c_str(), fehler.message().c_str());
    return 1;
  }
  for (int i = 4; i < argc; ++i) {
    const int groesse = std::atoi(argv[i]);
    const auto ordner = hicolor / (std::to_string(groesse) + "x" + std::to_string(groesse)) / "apps";
    std::filesystem::create_directories(ordner, fehler);
    GError* gfehler = nullptr;
    GdkPixbuf* bild = gdk_pixbuf_new_from_file_at_size(svg.c_str(), groesse, groesse, &gfehler);
    const auto png = ordner / (name + ".png");
    if (!bild || !gdk_pixbuf_save(bild, png.c_str(), "png", &gfehler, nullptr)) {
      std::fprintf(stderr, "vyn-symbole: %s: %s\n", png.c_str(), gfehler ? gfehler->message : "?");
      if (gfehler) g_error_free(gfehler);
      if (bild) g_object_unref(bild);
      return 1;
    }
    g_object_unref(bild);
  }
  return 0;
}
