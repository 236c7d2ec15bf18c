#pragma once

#include "export/PdfExporter.h"

class QWidget;

// The exporter's file dialog and alerts as the desktop shows them: a save
// dialog for PDF files and warning boxes with one "OK" button. Sheets belong
// to `window` (window-modal) and do not wait; modal alerts wait for "OK".
// `window` may be null: everything is then application-modal.
namespace ExportDialogs {

void install(PdfExporter::Environment& environment, QWidget* window);

} // namespace ExportDialogs
