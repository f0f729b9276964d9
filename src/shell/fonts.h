#pragma once

// Maps the Windows font names the forms and report templates use (宋体, 楷体, Arial) to
// installed families, so that screen, printer and PDF use the same metrics. Safe to call
// more than once.
void InstallFontSubstitutions();

// The program's default font: the platform's face for Latin text and a sans Chinese face for
// Chinese text, so that a label such as "用户：boss" reads as one type family. Safe to call
// more than once; does nothing without a GUI application.
void InstallDefaultFont();
