#pragma once

class QDir;
class TMemTable;

// Pictures of the printing windows for the run command's screenshot mode: the preview of a
// bill (its header table and line table as the bill editor holds them) through the built-in
// template of its kind, and the designer open on that template. The template store is left
// alone: the built-in template is read from the program, and nothing is saved. False when a
// picture could not be made or written.
bool SavePrintingScreenshots(const TMemTable &header, const TMemTable &lines, int billKind,
                             const QDir &folder);
