#include "shell/fonts.h"

#include "printing/reportfonts.h"

void InstallFontSubstitutions()
{
    // one mapping for windows and printouts, so that both use the same metrics
    InstallReportFontSubstitutions();
}
