// Where a user of this host finds the tool's documents, as --help tells it:
// the manual pages where the package installs them, the README of the zip
// on Windows and DOS, which have no manual pages.
#ifndef DURVEK_PLATFORM_DOCUMENTS_H
#define DURVEK_PLATFORM_DOCUMENTS_H

#include <string_view>

namespace durvek {

// One console line, without its line end.
// kBatchStops and kBatchDocuments end durvek-batch's --help (which the DOS
// build has not): what stops a run (exit code 130) on this host, and where
// its manual is.
#if defined(DURVEK_DOS)
inline constexpr std::string_view kDocumentsLine =
    "Manual and file formats: README.TXT, in the zip that DURVEK.EXE came in.";
#elif defined(_WIN32)
inline constexpr std::string_view kDocumentsLine =
    "Manual and file formats: README.md, in the zip that durvek.exe came in.";
inline constexpr std::string_view kBatchStops = "Ctrl-C, Ctrl-Break or closing the console";
inline constexpr std::string_view kBatchDocuments =
    "Manual: README.md (durvek-batch), in the zip that durvek-batch.exe came in.";
#else
inline constexpr std::string_view kDocumentsLine =
    "Manual: man durvek, the file formats: man 5 durvek (or README.md).";
inline constexpr std::string_view kBatchStops = "Ctrl-C or SIGTERM";
inline constexpr std::string_view kBatchDocuments = "Manual: man durvek-batch.";
#endif

}  // namespace durvek

#endif
