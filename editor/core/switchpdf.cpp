// The switch-PDF dialog's choice of the PDF.
#include "editor/core/filepanel.h"
#include "editor/core/requests.h"

bool BWSwitchPDF::selectFile()
{
    file = BWFilePanel::openPDFFile().value_or(QString());
    return !file.isEmpty();
}
