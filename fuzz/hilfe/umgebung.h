// What every fuzz target needs before its first input: the user's folders in a temporary folder of its
// own (so no input touches the real home folder), user defaults in memory and SIGPIPE ignored. Called
// from LLVMFuzzerInitialize; the folder is removed when the process exits normally.
#pragma once

#include <filesystem>

namespace vyn::fuzz {

void umgebungEinrichten();
// The temporary root folder; every folder of `Pfade` lies below it.
const std::filesystem::path& wurzel();
// Stops the process with a message that libFuzzer reports as a crash, so the failing input is kept.
[[noreturn]] void verletzt(const char* was);

}  // namespace vyn::fuzz

// The property checks of the targets: unlike assert() they stay on in every build type.
#define VYN_FUZZ_PRUEFEN(bedingung) \
  do {                              \
    if (!(bedingung)) ::vyn::fuzz::verletzt(#bedingung); \
  } while (0)

// The LLVMFuzzerInitialize of a target that needs nothing but `umgebungEinrichten`.
#define VYN_FUZZ_NUR_UMGEBUNG()                         \
  extern "C" int LLVMFuzzerInitialize(int*, char***) { \
    ::vyn::fuzz::umgebungEinrichten();                  \
    return 0;                                           \
  }
