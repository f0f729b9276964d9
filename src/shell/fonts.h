#pragma once

// Maps the Windows font names the forms and report templates use (宋体, 楷体, Arial) to
// installed families, so that screen, printer and PDF use the same metrics. Safe to call
// more than once.
void InstallFontSubstitutions();
