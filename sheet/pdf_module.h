#pragma once
// The PDF reader as a module of its own (sheet/pdf_pages.cpp, built as MUYECHAN_PDF_MODULE):
// Poppler and the libraries it brings are loaded the first time a PDF sheet is read, not with the
// program. Its one entry point reads a PDF of at most the size readSheetFile() allows into `out`:
// its pages, or the message why not.
#include <QString>

#include "sheet/sheet_document.h"

namespace sheet {

using ReadPdfFunction = void (*)(const QString* path, SheetFile* out);
inline constexpr char kReadPdfSymbol[] = "muyechan_read_pdf";

}  // namespace sheet
